#include "popover/MinuteBarsView.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>

namespace pelorin {
namespace {

// The palette's text colour at the primary label alpha, times `opacity`.
QColor primary(const QPalette& palette, double opacity)
{
    QColor colour = palette.color(QPalette::Text);
    colour.setAlphaF(float(0.85 * opacity));
    return colour;
}

QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

} // namespace

MinuteBarsView::MinuteBarsView(QWidget* parent) : QWidget(parent), m_tint(palette().color(QPalette::Highlight))
{
    setAccessibleName(accessibleText(0));
}

void MinuteBarsView::setColumns(const QList<std::optional<double>>& columns)
{
    if (columns == m_columns) {
        return;
    }
    m_columns = columns;
    m_dirty = true;
    setAccessibleName(accessibleText(columns.size()));
    update();
}

void MinuteBarsView::setTint(const QColor& tint)
{
    if (tint == m_tint) {
        return;
    }
    m_tint = tint;
    update();
}

MinuteBarsView::Layout MinuteBarsView::layout(const QList<std::optional<double>>& columns, const QSizeF& size)
{
    Layout layout;
    const qsizetype n = columns.size();
    const double width = size.width();
    const double height = size.height();
    if (n == 0 || width <= 0 || height <= 0) {
        return layout;
    }
    const double step = std::min(gap, width / (2.0 * double(n)));
    const double barWidth = (width - step * double(n - 1)) / double(n);
    double scale = 1;
    for (const auto& value : columns) {
        if (value && *value > scale) {
            scale = *value;
        }
    }
    layout.baseline = QRectF(0, height - 1, width, 1);
    layout.cornerRadius = std::min(barWidth / 2, 1.5);
    for (qsizetype i = 0; i < n; ++i) {
        const auto& value = columns.at(i);
        if (!value || !(*value > 0)) {
            continue;
        }
        const double barHeight = std::max(minimumBarHeight, *value / scale * height);
        layout.bars.append(Bar{QRectF(double(i) * (barWidth + step), height - barHeight, barWidth, barHeight),
                               i == n - 1 ? currentMinuteOpacity : barOpacity});
    }
    return layout;
}

QString MinuteBarsView::accessibleText(qsizetype columns)
{
    return tr("Page views per minute, last %1 minutes").arg(columns);
}

void MinuteBarsView::rebuild()
{
    m_dirty = false;
    m_bars.clear();
    m_currentBar.clear();
    const Layout layout = MinuteBarsView::layout(m_columns, QSizeF(size()));
    m_baseline = m_columns.isEmpty() || layout.baseline.isEmpty() ? std::nullopt : std::optional(layout.baseline);
    for (const Bar& bar : layout.bars) {
        QPainterPath& path = bar.opacity == currentMinuteOpacity ? m_currentBar : m_bars;
        path.addRoundedRect(bar.rect, layout.cornerRadius, layout.cornerRadius);
    }
}

void MinuteBarsView::paintEvent(QPaintEvent*)
{
    if (m_dirty) {
        rebuild();
    }
    if (!m_baseline) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(*m_baseline, primary(palette(), 0.1));
    painter.fillPath(m_bars, withOpacity(m_tint, barOpacity));
    painter.fillPath(m_currentBar, withOpacity(m_tint, currentMinuteOpacity));
}

void MinuteBarsView::resizeEvent(QResizeEvent* event)
{
    m_dirty = true;
    QWidget::resizeEvent(event);
}

void MinuteBarsView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace pelorin
