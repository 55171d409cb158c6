#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace pelorin {

// A small chart that paints prepared paths: rebuild() makes them on the first paint after the data or
// the size changed, so a redraw only fills and strokes them; a palette change repaints them in the new
// colours. Bar charts keep their bars in two paths, one for the marked bar (the newest) and one for the
// rest, each filled in one colour.
class PreparedChart : public QWidget
{
    Q_OBJECT

public:
    struct Bar
    {
        QRectF rect;
        double opacity = 0;

        bool operator==(const Bar&) const = default;
    };

protected:
    explicit PreparedChart(QWidget* parent = nullptr);

    // Makes the paths again from the data and the current size.
    virtual void rebuild() = 0;
    // The data changed: the paths are made again before the next paint.
    void invalidate();
    // Calls rebuild() when the paths are out of date; the first step of every paint.
    void prepare();

    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

    // Rounds each bar into `marked` when it has `markedOpacity`, else into `rest`.
    static void addBars(const QList<Bar>& bars, double cornerRadius, double markedOpacity, QPainterPath& rest,
                        QPainterPath& marked);
    // The baseline in the faint primary colour, then the two paths of bars.
    void paintBars(QPainter& painter, const QRectF& baseline, const QPainterPath& rest, const QColor& restColour,
                   const QPainterPath& marked, const QColor& markedColour) const;

private:
    bool m_dirty = true;
};

} // namespace pelorin
