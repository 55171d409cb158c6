/*
 * Paints one optional change as text, with a capsule behind it when its look has one. The stored
 * change and the palette give the look, and the font, size hint, body rectangle and painting are
 * worked out from that look at each call, so no derived value has to be kept in step. A new change
 * enters through setChange, which asks for both a new layout and a repaint.
 */
#include "popover/ChangeMark.h"

#include "popover/PopoverCard.h"
#include "shared/FilledButtonLook.h"

#include <QPainter>
#include <cmath>

namespace pelorin {

ChangeMark::ChangeMark(const std::optional<ChangeWords>& change, QWidget* parent) : QWidget(parent), m_change(change)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool ChangeMark::setChange(const std::optional<ChangeWords>& change)
{
    if (m_change == change) {
        return false;
    }
    m_change = change;
    updateGeometry();
    update();
    return true;
}

QFont ChangeMark::markFont() const
{
    return PopoverStyle::font(11, look().semibold ? QFont::DemiBold : QFont::Normal);
}

QSize ChangeMark::sizeHint() const
{
    const PopoverStyle::ChangeMarkLook mark = look();
    const QFontMetricsF metrics(markFont());
    // Rounded up to whole pixels so the text is not cut: an advance of 40.2 with a padding of 6 on
    // each side is 52.2 and gives 53.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(mark.text) + 2 * mark.horizontalPadding)),
                 static_cast<int>(std::ceil(metrics.height() + 2 * mark.verticalPadding)));
}

QRectF ChangeMark::body() const
{
    // Trailing-aligned in whatever frame the row gives it.
    const QSize natural = sizeHint();
    // In a frame 100 wide, a natural width of 53 puts the left edge at 47. A frame narrower than
    // that makes it negative, so the capsule loses its leading end first.
    return QRectF(width() - natural.width(), (height() - natural.height()) / 2.0, natural.width(), natural.height());
}

void ChangeMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PopoverStyle::ChangeMarkLook mark = look();
    const QRectF body = ChangeMark::body();
    QColor text = mark.colour;
    if (mark.capsule) {
        painter.fillPath(PopoverStyle::roundedRect(body, body.height() / 2), *mark.capsule);
        // A better or worse figure reads on its wash of its own colour.
        text = FilledButtonLook::readableLabel(mark.colour,
                                               {FilledButtonLook::over(*mark.capsule, PopoverCard::faceBehind(*this))});
    }
    painter.setFont(markFont());
    painter.setPen(text);
    painter.drawText(body, Qt::AlignCenter | Qt::TextSingleLine, mark.text);
}

} // namespace pelorin
