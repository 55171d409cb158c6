/*
 * Splits chart drawing into building paths and filling them, joined by one dirty flag. Data and
 * size changes set the flag, and prepare() clears it and rebuilds when a subclass paints.
 */
#include "popover/PreparedChart.h"

#include "popover/PopoverStyle.h"

#include <QEvent>
#include <QPainter>

namespace pelorin {

PreparedChart::PreparedChart(QWidget* parent) : QWidget(parent) {}

void PreparedChart::invalidate()
{
    m_dirty = true;
    update();
}

void PreparedChart::prepare()
{
    if (m_dirty) {
        // Cleared before rebuild(), so that an invalidate() made during the rebuild stays in force
        // for the next paint.
        m_dirty = false;
        rebuild();
    }
}

void PreparedChart::resizeEvent(QResizeEvent* event)
{
    // Only the flag is set, since Qt repaints a resized widget itself.
    m_dirty = true;
    QWidget::resizeEvent(event);
}

void PreparedChart::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        // Colours are chosen while painting, so the paths stay valid and a repaint is enough.
        update();
    }
    QWidget::changeEvent(event);
}

void PreparedChart::addBars(const QList<Bar>& bars, double cornerRadius, double markedOpacity, QPainterPath& rest,
                            QPainterPath& marked)
{
    for (const Bar& bar : bars) {
        // An exact comparison of doubles: the caller must pass the very value stored in the bar,
        // as 0.1 + 0.2 would not match 0.3.
        QPainterPath& path = bar.opacity == markedOpacity ? marked : rest;
        path.addRoundedRect(bar.rect, cornerRadius, cornerRadius);
    }
}

void PreparedChart::paintBars(QPainter& painter, const QRectF& baseline, const QPainterPath& rest,
                              const QColor& restColour, const QPainterPath& marked, const QColor& markedColour) const
{
    painter.fillRect(baseline, PopoverStyle::colour(PopoverStyle::Colour::primary, palette(), 0.1));
    painter.fillPath(rest, restColour);
    painter.fillPath(marked, markedColour);
}

} // namespace pelorin
