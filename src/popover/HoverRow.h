#pragma once

#include <QAbstractButton>
#include <functional>

class QHBoxLayout;

namespace pelorin {

// A borderless button around a row of content: the whole rectangle is the hit area, and a rounded
// wash shows while the pointer is over it.
class HoverRow : public QAbstractButton
{
    Q_OBJECT

public:
    explicit HoverRow(double inset, std::function<void()> action = {}, QWidget* parent = nullptr);

    QHBoxLayout* contentLayout() const { return m_layout; }
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    bool hovering() const { return m_hovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::function<void()> m_action;
    QHBoxLayout* m_layout;
    bool m_hovering = false;
};

} // namespace pelorin
