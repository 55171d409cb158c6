/*
 * Works out where the popover goes from plain rectangles. A native point first passes through
 * logicalFromNative(), screenFor() then picks the screen for the anchor, and place() fits the
 * frame into that screen.
 */
#include "popover/PopoverWindowPlacement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelorin::PopoverWindowPlacement {

std::optional<QPoint> logicalFromNative(QPoint native, const QList<Screen>& screens)
{
    for (const Screen& screen : screens) {
        const double ratio = screen.devicePixelRatio > 0 ? screen.devicePixelRatio : 1.0;
        const QPoint origin = screen.geometry.topLeft();
        const QRect nativeRect(origin, QSize(static_cast<int>(std::lround(screen.geometry.width() * ratio)),
                                             static_cast<int>(std::lround(screen.geometry.height() * ratio))));
        if (nativeRect.contains(native)) {
            // On a screen at x = 1920 with ratio 1.5, native x 2220 is 300 in and gives 1920 + 200
            // = 2120. Rounding down keeps the last native pixel on the screen: at ratio 2, offset
            // 2559 gives 1279 and not 1280.
            const QPoint offset = native - origin;
            return origin + QPoint(static_cast<int>(std::floor(offset.x() / ratio)),
                                   static_cast<int>(std::floor(offset.y() / ratio)));
        }
    }
    return std::nullopt;
}

std::optional<Screen> screenFor(const QRect& anchor, const QList<Screen>& screens)
{
    if (screens.isEmpty()) {
        return std::nullopt;
    }
    const QPoint centre = anchor.center();
    const Screen* nearest = nullptr;
    qint64 best = std::numeric_limits<qint64>::max();
    for (const Screen& screen : screens) {
        if (screen.geometry.contains(centre)) {
            return screen;
        }
        const qint64 dx = std::max({0, screen.geometry.left() - centre.x(), centre.x() - screen.geometry.right()});
        const qint64 dy = std::max({0, screen.geometry.top() - centre.y(), centre.y() - screen.geometry.bottom()});
        const qint64 distance = dx * dx + dy * dy;
        if (distance < best) {
            best = distance;
            nearest = &screen;
        }
    }
    // The list is not empty, so the loop has set nearest; on a tie the earlier screen stays.
    return *nearest;
}

QRect place(const QRect& anchor, QSize size, const Screen& screen)
{
    const QRect area = screen.available.isValid() ? screen.available : screen.geometry;
    const int width = std::min(size.width(), area.width());
    const int height = std::min(size.height(), area.height());
    const bool upperHalf = anchor.center().y() < screen.geometry.center().y();

    int x = anchor.center().x() - width / 2;
    // bottom() is the last row inside the anchor: one covering rows 0 to 23 puts the popover at 23
    // + 1 + 4 = 28.
    int y = upperHalf ? anchor.bottom() + 1 + gap : anchor.top() - gap - height;
    // The size was capped to the area first, so the upper bound is not below the lower one, as
    // std::clamp requires.
    x = std::clamp(x, area.left(), area.right() + 1 - width);
    y = std::clamp(y, area.top(), area.bottom() + 1 - height);
    return QRect(x, y, width, height);
}

} // namespace pelorin::PopoverWindowPlacement
