/*
 * Turns a list of values into a small line or bar chart. setTrend() stores the input and
 * invalidates the shapes; paintEvent() calls prepare() before it reads them, and rebuild() fills
 * them from level() or flow(), which depend on nothing but their arguments. m_drawn records
 * whether there was enough data, and without it nothing is painted.
 */
#include "popover/TrendMark.h"

#include "popover/PopoverStyle.h"

#include <QPainter>
#include <algorithm>
#include <limits>

namespace pelorin {
namespace {

QColor primary(const QPalette& palette, double opacity)
{
    return PopoverStyle::colour(PopoverStyle::Colour::primary, palette, opacity);
}

} // namespace

TrendMark::TrendMark(QWidget* parent) : PreparedChart(parent)
{
    // Decoration beside the row's figure, which carries the words.
    setAccessibleName(QString());
}

void TrendMark::setTrend(const QList<double>& values, bool isFlow, int slots)
{
    if (values == m_values && isFlow == m_isFlow && slots == m_slots) {
        return;
    }
    m_values = values;
    m_isFlow = isFlow;
    m_slots = slots;
    invalidate();
}

std::optional<TrendMark::Level> TrendMark::level(const QList<double>& values, const QSizeF& size)
{
    const qsizetype n = values.size();
    if (n < 2) {
        return std::nullopt;
    }
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    const double lo = *lowest;
    // A flat series has no span; the tiny minimum avoids 0/0 and puts the whole line at the
    // bottom, 2 above the edge.
    const double span = std::max(*highest - lo, std::numeric_limits<double>::epsilon());
    const double width = size.width();
    const double height = size.height();
    Level level;
    level.points.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        // For 2, 4, 3 in a 40 by 20 frame, lo is 2 and span 2, which gives (0, 18), (20, 2) and
        // (40, 10). Dividing by n - 1 is why two values are needed.
        level.points.append(
            QPointF(double(i) * width / double(n - 1), (height - 2) - (values.at(i) - lo) / span * (height - 4)));
    }
    const QPointF last = level.points.last();
    level.endDot = QRectF(last.x() - 2, last.y() - 2, 4, 4);
    return level;
}

std::optional<TrendMark::Flow> TrendMark::flow(const QList<double>& values, int slots, const QSizeF& size)
{
    const qsizetype n = values.size();
    if (n < 2) {
        return std::nullopt;
    }
    const double width = size.width();
    const double height = size.height();
    Flow flow;
    // More values than slots widen the grid, so no value is dropped.
    flow.slots = int(std::max<qsizetype>(slots, n));
    const double s = flow.slots;
    // Many slots in a narrow frame would leave no room for the bars: the gap never takes more than half.
    flow.gap = std::min(flow.slots <= 20 ? 1.5 : 0.75, width / (2 * s));
    // 30 slots in a width of 60 get a gap of 0.75 and bars of (60 - 29 * 0.75) / 30 = 1.275. In a
    // width of 30 the gap shrinks to 0.5 and the bars are still about 0.52 wide.
    flow.barWidth = (width - (s - 1) * flow.gap) / s;
    flow.baseline = QRectF(0, height - 1, width, 1);
    // At least 1, so a list of zeros causes no division by zero and a highest value of 0.5 fills
    // half the height, not all of it.
    const double scale = std::max(1.0, *std::max_element(values.begin(), values.end()));
    for (qsizetype i = 0; i < n; ++i) {
        const double value = values.at(i);
        // Written as a negation so that NaN is skipped along with zero and negative values; the
        // slot stays empty.
        if (!(value > 0)) {
            continue;
        }
        // Values are pushed to the right: 7 of them in 30 slots take slots 23 to 29.
        const double slot = double(flow.slots - n + i);
        const double barHeight = std::max(minimumBarHeight, value / scale * height);
        flow.bars.append(Bar{QRectF(slot * (flow.gap + flow.barWidth), height - barHeight, flow.barWidth, barHeight),
                             i == n - 1 ? lastBarOpacity : barOpacity});
    }
    return flow;
}

void TrendMark::rebuild()
{
    // Cleared first because addPolygon() appends to a path, and because both early returns must
    // leave nothing to draw.
    m_drawn = false;
    m_line.clear();
    m_bars.clear();
    m_lastBar.clear();
    const QSizeF canvas(size());
    if (m_isFlow) {
        const auto laid = flow(m_values, m_slots, canvas);
        if (!laid) {
            return;
        }
        m_drawn = true;
        m_baseline = laid->baseline;
        addBars(laid->bars, barRadius, lastBarOpacity, m_bars, m_lastBar);
        return;
    }
    const auto laid = level(m_values, canvas);
    if (!laid) {
        return;
    }
    m_drawn = true;
    m_line.addPolygon(QPolygonF(laid->points));
    m_dot = laid->endDot;
}

void TrendMark::paintEvent(QPaintEvent*)
{
    prepare();
    if (!m_drawn) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    if (m_isFlow) {
        paintBars(painter, m_baseline, m_bars, primary(colours, barOpacity), m_lastBar,
                  primary(colours, lastBarOpacity));
        return;
    }
    QPen pen(primary(colours, lineOpacity), lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.strokePath(m_line, pen);
    // Without this the dot would also get the line's outline and grow by it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(primary(colours, dotOpacity));
    painter.drawEllipse(m_dot);
}

} // namespace pelorin
