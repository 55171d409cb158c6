#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace pelorin {

// Where the popover opens, as pure functions over screen geometry so every case is testable without
// a display.
namespace PopoverWindowPlacement {

// One screen as Qt reports it: logical geometry, available geometry (without panels) and the device
// pixel ratio.
struct Screen
{
    QRect geometry;
    QRect available;
    double devicePixelRatio = 1.0;
    bool operator==(const Screen&) const = default;
};

// A point in native pixels (the status item's activation) in logical coordinates. Qt scales each
// screen around its own top-left corner, so that corner is the same in both systems. Nothing when no
// screen holds the point.
std::optional<QPoint> logicalFromNative(QPoint native, const QList<Screen>& screens);

// The screen that holds the anchor's centre, else the nearest one.
std::optional<Screen> screenFor(const QRect& anchor, const QList<Screen>& screens);

// The popover's frame: below the anchor when the anchor is in the upper half of its screen, above it
// otherwise; centred on it horizontally; clamped into the available geometry, with the height capped
// to it.
QRect place(const QRect& anchor, QSize size, const Screen& screen);

// The gap between the anchor and the popover.
inline constexpr int gap = 4;

} // namespace PopoverWindowPlacement
} // namespace pelorin
