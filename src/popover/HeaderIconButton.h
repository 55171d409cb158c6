#pragma once

#include "popover/PopoverSymbol.h"

#include <QAbstractButton>
#include <functional>

namespace pelorin {

// A round 26-pixel header button: a secondary symbol over a circle that shows while hovered.
class HeaderIconButton : public QAbstractButton
{
    Q_OBJECT

public:
    HeaderIconButton(PopoverSymbol symbol, const QString& help, std::function<void()> action = {},
                     QWidget* parent = nullptr);

    bool hovering() const { return m_hovering; }
    QSize sizeHint() const override { return QSize(side, side); }

    static constexpr int side = 26;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    PopoverSymbol m_symbol;
    bool m_hovering = false;
};

} // namespace pelorin
