/*
 * Draws a ring of fading spokes and moves the newest one on at each timer tick. Showing the widget
 * starts the timer and hiding it stops it; m_step, which the tick advances, is what paintEvent()
 * reads.
 */
#include "shared/Spinner.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace pelorin {

namespace {
constexpr int spokes = 8;
}

Spinner::Spinner(const Look& look, QWidget* parent) : QWidget(parent), m_look(look)
{
    setFixedSize(sizeHint());
    m_timer.setInterval(m_look.stepMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
}

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    QColor ink = palette().color(m_look.ink);
    for (int i = 0; i < spokes; ++i) {
        // Steps since this spoke was the newest. At step 2, spoke 2 has age 0, spoke 1 has 1 and
        // spoke 3 has 7; adding the count keeps the remainder from going negative.
        const int age = (m_step - i + spokes) % spokes;
        const double opacity = m_look.inkAlpha * (m_look.newestOpacity - age * m_look.fadePerStep);
        // A steep fade can take the older spokes below zero.
        ink.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
        painter.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
        const double angle = i * 2 * M_PI / spokes;
        // Angle 0 points up; as y grows downwards, rising angles run clockwise.
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(centre + direction * m_look.innerRadius, centre + direction * m_look.outerRadius);
    }
}

} // namespace pelorin
