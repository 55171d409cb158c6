/*
 * Draws eight spokes whose shading trails round in a circle. The timer advances m_step and asks
 * for a repaint, and paintEvent works out each spoke's opacity from its distance behind that step.
 * Hiding stops the timer but keeps m_step, so the next show goes on from there.
 */
#include "settings/SettingsSpinner.h"

#include <QPainter>
#include <cmath>

namespace pelorin {

namespace {
constexpr int spokes = 8;
}

SettingsSpinner::SettingsSpinner(QWidget* parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    // Eight steps of 90 ms make one turn in 720 ms.
    m_timer.setInterval(90);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
}

void SettingsSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const double outer = std::min(width(), height()) / 2.0 - 1;
    const double inner = outer * 0.45;
    QColor colour = palette().color(QPalette::WindowText);
    for (int i = 0; i < spokes; ++i) {
        // The spoke at the current step is darkest; the others fade behind it.
        const int age = (m_step - i + spokes) % spokes;
        // At step 2, spoke 2 has age 0 and alpha 0.85, spoke 1 has 0.76, and spoke 3, the oldest
        // at age 7, has 0.22.
        colour.setAlphaF(static_cast<float>(0.85 - 0.09 * age));
        QPen pen(colour, 1.8, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        const double angle = 2 * M_PI * i / spokes;
        // Spoke 0 points up and, as y grows downwards, higher numbers go clockwise.
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(centre + direction * inner, centre + direction * outer);
    }
}

void SettingsSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void SettingsSpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

} // namespace pelorin
