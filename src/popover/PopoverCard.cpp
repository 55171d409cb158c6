/*
 * Paints the card's layers and tells its content which colour they add up to. look() resolves the
 * colours from the current palette, and both paintEvent() and face() start from it, so text
 * colours chosen against face() fit what is painted. faceBehind() gives any widget that colour by
 * searching its ancestors.
 */
#include "popover/PopoverCard.h"

#include "shared/FilledButtonLook.h"

#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace pelorin {

PopoverCard::PopoverCard(double padding, std::optional<PopoverStyle::Colour> tint, QWidget* parent)
    : QWidget(parent), m_tint(tint), m_layout(new QVBoxLayout(this))
{
    const int inset = static_cast<int>(std::lround(padding));
    m_layout->setContentsMargins(inset, inset, inset, inset);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void PopoverCard::addWidget(QWidget* widget)
{
    m_layout->addWidget(widget);
}

PopoverStyle::CardLook PopoverCard::look() const
{
    std::optional<QColor> tint;
    if (m_tint) {
        // Resolved on each call rather than kept, so a palette change shows at the next paint.
        tint = PopoverStyle::colour(*m_tint, palette());
    }
    return PopoverStyle::cardLook(palette(), tint);
}

QColor PopoverCard::face() const
{
    const PopoverStyle::CardLook card = look();
    // The order follows paintEvent(): base over window first, then the tint over that result.
    const QColor base = FilledButtonLook::over(card.base, palette().color(QPalette::Window));
    return card.tintFill ? FilledButtonLook::over(*card.tintFill, base) : base;
}

QColor PopoverCard::faceBehind(const QWidget& widget)
{
    // The search begins at the parent, so a card passed in gets what lies behind it, and with
    // nested cards the nearest one counts.
    for (const QWidget* each = widget.parentWidget(); each; each = each->parentWidget()) {
        if (const auto* card = qobject_cast<const PopoverCard*>(each)) {
            return card->face();
        }
    }
    return widget.palette().color(QPalette::Window);
}

void PopoverCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PopoverStyle::CardLook card = look();
    const QPainterPath shape = PopoverStyle::roundedRect(QRectF(rect()), cornerRadius);
    painter.fillPath(shape, card.base);
    if (card.tintFill) {
        painter.fillPath(shape, *card.tintFill);
    }
    constexpr double line = 0.5;
    painter.setPen(QPen(card.border, line));
    painter.setBrush(Qt::NoBrush);
    // The outline's radius shrinks by half the line, from 12 to 11.75, to follow the edge of the
    // fill.
    painter.drawPath(
        PopoverStyle::roundedRect(PopoverStyle::insideStroke(QRectF(rect()), line), cornerRadius - line / 2));
}

} // namespace pelorin
