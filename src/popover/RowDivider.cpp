/*
 * Paints a faint line half a unit thick at the top of a widget one pixel high, which stretches
 * sideways and lets mouse events through to what lies beneath.
 */
#include "popover/RowDivider.h"

#include "popover/PopoverStyle.h"

#include <QPainter>

namespace pelorin {

RowDivider::RowDivider(double leading, double trailing, QWidget* parent)
    : QWidget(parent), m_leading(leading), m_trailing(trailing)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RowDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // At a width of 300 with 8 leading and 0 trailing, the line is 292 long.
    const QRectF line(m_leading, 0, width() - m_leading - m_trailing, 0.5);
    painter.fillRect(line, PopoverStyle::colour(PopoverStyle::Colour::primary, palette(), 0.08));
}

} // namespace pelorin
