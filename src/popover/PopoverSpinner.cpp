/*
 * Advances a step counter by timer and paints each spoke with an opacity that falls with its
 * distance behind the current step. The timer starts with the show event and stops with the hide
 * event; m_step is kept in between, so the spinner resumes where it stopped.
 */
#include "popover/PopoverSpinner.h"

#include "popover/PopoverStyle.h"

#include <QPainter>
#include <cmath>

namespace pelorin {

namespace {
constexpr int spokes = 8;
}

PopoverSpinner::PopoverSpinner(QWidget* parent) : QWidget(parent)
{
    setFixedSize(18, 18);
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
}

void PopoverSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void PopoverSpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void PopoverSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor ink = PopoverStyle::colour(PopoverStyle::Colour::secondary, palette());
    for (int i = 0; i < spokes; ++i) {
        // The newest spoke is the darkest; the rest fade behind it.
        const int age = (m_step - i + spokes) % spokes;
        // Ages run from 0 to 7, so opacity falls from 1.0 to 0.23 of the ink's own alpha. At step
        // 2, spoke 2 has age 0 and spoke 3 has age 7.
        painter.setPen(QPen(PopoverStyle::withOpacity(ink, 1.0 - age * 0.11), 1.8, Qt::SolidLine, Qt::RoundCap));
        // Angle 0 points up and grows clockwise, so spoke 2 runs from (4, 0) to (8, 0).
        const double angle = i * 2 * M_PI / spokes;
        painter.drawLine(QPointF(std::sin(angle) * 4, -std::cos(angle) * 4),
                         QPointF(std::sin(angle) * 8, -std::cos(angle) * 8));
    }
}

} // namespace pelorin
