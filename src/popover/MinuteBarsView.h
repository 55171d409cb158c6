#pragma once

#include "popover/PreparedChart.h"

#include <QSizeF>
#include <optional>

namespace pelorin {

// Page views per minute as bars, oldest on the left; the last bar (the minute in progress) is faint.
// The shapes are worked out by layout() only when the columns or the size change, so a redraw fills
// two prepared paths and a baseline.
class MinuteBarsView : public PreparedChart
{
    Q_OBJECT

public:
    struct Layout
    {
        QRectF baseline;
        double cornerRadius = 0;
        QList<Bar> bars;

        bool operator==(const Layout&) const = default;
    };

    static constexpr double gap = 2;
    static constexpr double minimumBarHeight = 3;
    static constexpr double barOpacity = 0.9;
    static constexpr double currentMinuteOpacity = 0.35;

    explicit MinuteBarsView(QWidget* parent = nullptr);

    void setColumns(const QList<std::optional<double>>& columns);
    void setTint(const QColor& tint);
    const QList<std::optional<double>>& columns() const { return m_columns; }
    const QColor& tint() const { return m_tint; }

    // The bars of `columns` in a canvas of `size`. Nothing is laid out without columns. The gap is 2 unless
    // that leaves no width for the bars; then it is half a slot, so every bar keeps a positive width.
    static Layout layout(const QList<std::optional<double>>& columns, const QSizeF& size);

    // "Page views per minute, last 30 minutes".
    static QString accessibleText(qsizetype columns);

protected:
    void paintEvent(QPaintEvent* event) override;
    void rebuild() override;

private:
    QList<std::optional<double>> m_columns;
    QColor m_tint;
    std::optional<QRectF> m_baseline;
    QPainterPath m_bars;
    QPainterPath m_currentBar;
};

} // namespace pelorin
