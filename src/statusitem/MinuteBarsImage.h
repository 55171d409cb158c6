#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace pelorin {

// The picture of the last minutes' page views: one bar per minute, scaled to the busiest minute,
// with an optional live dot before them. The geometry is in points with the origin at the bottom
// left; the rasteriser draws it in one colour at any scale.
namespace MinuteBarsImage {

constexpr double height = 14;
constexpr double barWidth = 2;
constexpr double barPitch = 3;
constexpr double maximumBarHeight = 13;
constexpr double liveDotInset = 7;

struct Bar
{
    QRectF rect;
    // The minute in progress is drawn at half opacity.
    double opacity = 1;
    bool operator==(const Bar&) const = default;
};

struct Geometry
{
    QSizeF size;
    std::optional<QRectF> liveDot;
    QList<Bar> bars;
    bool operator==(const Geometry&) const = default;
};

Geometry geometry(const QList<std::optional<double>>& columns, bool liveDot);

// The picture laid out on whole pixels in `area` (image coordinates, y down), as the square status
// icon draws it. `outline` is the width of the outline drawn around the shapes' union (0 where the
// panel's colour is known); `area` holds the shapes with their outlines where it has room for
// them. Every bar is parted from the next by at least one column without bar colour, the panel's
// or the outline's, so the bars never merge into one shape; as many of the newest columns as fit
// so are shown, all of them where they fit, as many with an outline as without. Where the outline
// does not fit beside the outer bars, it is left out there. Bars are bottom-aligned, the busiest
// shown minute `area`'s height less the outline; wider squares widen the bars up to twice the
// gap. The live dot, round, goes before the bars only where the square has room for it beside
// them: the minutes matter more than the dot.
struct PixelLayout
{
    std::optional<QRect> liveDot;
    QList<Bar> bars;
    bool operator==(const PixelLayout&) const = default;
};
PixelLayout pixelLayout(const QList<std::optional<double>>& columns, bool liveDot, const QRect& area, int outline);

// How many bars fit side by side in `width` pixels, a pixel wide and a column apart.
int barsThatFit(int width);

// The geometry drawn in `color` at `scale` pixels per point, flipped into image coordinates.
QImage make(const QList<std::optional<double>>& columns, bool liveDot, const QColor& color, double scale);

// The orange of the attention dot; a little brighter on a dark bar.
QColor attentionColor(bool dark);
// A filled circle of 6 by 6 points (at 4 pixels per point), made once per colour for the process.
const QImage& attentionMark(bool dark);

} // namespace MinuteBarsImage
} // namespace pelorin
