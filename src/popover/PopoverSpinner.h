#pragma once

#include <QTimer>
#include <QWidget>

namespace pelorin {

// A small spinner that turns only while it is visible.
class PopoverSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit PopoverSpinner(QWidget* parent = nullptr);
    bool isSpinning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};

} // namespace pelorin
