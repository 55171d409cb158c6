/*
 * Paints a symbol button and limits its clicks to a circle. Enter and leave events set a hover
 * flag and ask for a repaint; painting reads that flag together with the enabled state, so a
 * disabled button gets no wash and a fainter symbol.
 */
#include "popover/HeaderIconButton.h"

#include "popover/PopoverStyle.h"

#include <QPainter>

namespace pelorin {

HeaderIconButton::HeaderIconButton(PopoverSymbol symbol, const QString& help, std::function<void()> action,
                                   QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(PopoverStyle::tooltip(help));
    setAccessibleName(help);
    // Calling an empty std::function throws, so a button without an action gets no connection at
    // all.
    if (action) {
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }
}

void HeaderIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, side, side);
    if (m_hovering && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(PopoverStyle::colour(PopoverStyle::Colour::primary, palette(), 0.08));
        painter.drawEllipse(circle);
    }
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    Symbols::draw(painter, m_symbol, circle, 15, PopoverStyle::colour(PopoverStyle::Colour::secondary, palette()));
}

// Compares squared distances from the centre, with the edge counted as inside. With a side of 26
// the limit is 169, and the corner (0, 0) gives 338, so it misses.
bool HeaderIconButton::hitButton(const QPoint& position) const
{
    const QPointF offset = QPointF(position) - QPointF(side / 2.0, side / 2.0);
    return offset.x() * offset.x() + offset.y() * offset.y() <= (side / 2.0) * (side / 2.0);
}

void HeaderIconButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    update();
}

void HeaderIconButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
}

} // namespace pelorin
