/*
 * Turns per-minute values into prepared bar shapes and paints them. New columns invalidate the
 * shapes, and rebuild() works them out again for the current size, with the current minute's bar
 * kept in a path of its own. A new tint only needs a repaint, because colour is applied while
 * painting.
 */
#include "popover/MinuteBarsView.h"

#include "popover/PopoverStyle.h"

#include <QPainter>
#include <algorithm>

namespace pelorin {

MinuteBarsView::MinuteBarsView(QWidget* parent) : PreparedChart(parent), m_tint(palette().color(QPalette::Highlight))
{
    setAccessibleName(accessibleText(0));
}

void MinuteBarsView::setColumns(const QList<std::optional<double>>& columns)
{
    if (columns == m_columns) {
        return;
    }
    m_columns = columns;
    setAccessibleName(accessibleText(columns.size()));
    invalidate();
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
    // 30 columns in 238 pixels spend 58 on gaps, leaving bars 6 wide. 60 columns in 100 pixels
    // would need 118 for gaps alone, so the step drops to about 0.83 and the bars are about 0.85
    // wide.
    double step = gap;
    double barWidth = (width - step * double(n - 1)) / double(n);
    if (barWidth <= 0) {
        // Too narrow for the gap: half of each slot is bar, so every bar keeps a positive width.
        step = width / (2.0 * double(n));
        barWidth = (width - step * double(n - 1)) / double(n);
    }
    // Starting at 1 rules out a division by zero and keeps small values small: a lone 0.5 fills
    // half the height.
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
        // Written as a negation so that NaN is rejected too. A skipped minute still keeps its
        // slot, since positions come from the index.
        if (!value || !(*value > 0)) {
            continue;
        }
        // At a height of 60 and a scale of 100, a value of 2 would be 1.2 pixels high and is
        // raised to 3.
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
    m_bars.clear();
    m_currentBar.clear();
    const Layout layout = MinuteBarsView::layout(m_columns, QSizeF(size()));
    // An empty baseline tells paintEvent() to draw nothing, which covers both no columns and a
    // size without area.
    m_baseline = m_columns.isEmpty() || layout.baseline.isEmpty() ? std::nullopt : std::optional(layout.baseline);
    addBars(layout.bars, layout.cornerRadius, currentMinuteOpacity, m_bars, m_currentBar);
}

void MinuteBarsView::paintEvent(QPaintEvent*)
{
    prepare();
    if (!m_baseline) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBars(painter, *m_baseline, m_bars, PopoverStyle::withOpacity(m_tint, barOpacity), m_currentBar,
              PopoverStyle::withOpacity(m_tint, currentMinuteOpacity));
}

} // namespace pelorin
