#pragma once

#include "popover/PreparedChart.h"

#include <QPointF>
#include <QSizeF>
#include <optional>

namespace pelorin {

// The small trend at the end of a project row: a line for a level metric, right-aligned slot bars for a
// flow metric. The shapes come from the pure layouts below and are rebuilt only when the trend or the size
// changes, so a redraw strokes or fills prepared paths.
class TrendMark : public PreparedChart
{
    Q_OBJECT

public:
    struct Level
    {
        QList<QPointF> points;
        // The filled dot on the last point.
        QRectF endDot;

        bool operator==(const Level&) const = default;
    };

    struct Flow
    {
        int slots = 0;
        double gap = 0;
        double barWidth = 0;
        QRectF baseline;
        QList<Bar> bars;

        bool operator==(const Flow&) const = default;
    };

    static constexpr double lineOpacity = 0.45;
    static constexpr double lineWidth = 1.3;
    static constexpr double dotOpacity = 0.75;
    static constexpr double barOpacity = 0.32;
    static constexpr double lastBarOpacity = 0.75;
    static constexpr double barRadius = 1;
    static constexpr double minimumBarHeight = 2;

    explicit TrendMark(QWidget* parent = nullptr);

    // `slots` is the number of bar slots a flow lays out (never fewer than the values).
    void setTrend(const QList<double>& values, bool isFlow, int slots);
    const QList<double>& values() const { return m_values; }
    bool isFlow() const { return m_isFlow; }
    int slots() const { return m_slots; }

    // The line through the values, lowest 2 above the bottom, highest 2 below the top. Nothing with
    // fewer than two values.
    static std::optional<Level> level(const QList<double>& values, const QSizeF& size);
    // The values in the last slots of max(slots, values) slots. The gap is at most half a slot's share of
    // the width, so every bar is wider than zero. Nothing with fewer than two values.
    static std::optional<Flow> flow(const QList<double>& values, int slots, const QSizeF& size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void rebuild() override;

private:
    QList<double> m_values;
    bool m_isFlow = false;
    int m_slots = 30;
    bool m_drawn = false;
    QPainterPath m_line;
    QRectF m_dot;
    QRectF m_baseline;
    QPainterPath m_bars;
    QPainterPath m_lastBar;
};

} // namespace pelorin
