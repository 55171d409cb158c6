#include "popover/PopoverWindowPlacement.h"

#include <gtest/gtest.h>

using namespace pelorin;
namespace Placement = pelorin::PopoverWindowPlacement;

namespace {

// A 1920 × 1080 screen with a 32-pixel panel at the top.
Placement::Screen topPanelScreen()
{
    return {QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048), 1.0};
}

// The same screen with its panel at the bottom.
Placement::Screen bottomPanelScreen()
{
    return {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1048), 1.0};
}

} // namespace

TEST(PopoverPlacement, Table)
{
    const QSize popover(400, 600);
    struct Case
    {
        const char* name;
        QRect anchor;
        Placement::Screen screen;
        QSize size;
        QRect expected;
    };
    const Case cases[] = {
        // Top panel: below the click, centred on it; the panel's own strut keeps it under the panel.
        {"top panel, middle", QRect(900, 10, 1, 1), topPanelScreen(), popover, QRect(700, 32, 400, 600)},
        // Clamped at the right edge.
        {"top panel, right edge", QRect(1900, 10, 1, 1), topPanelScreen(), popover, QRect(1520, 32, 400, 600)},
        // An icon's geometry: below its bottom edge with the gap.
        {"icon below", QRect(1000, 40, 24, 24), topPanelScreen(), popover, QRect(811, 68, 400, 600)},
        // Bottom panel: above the click.
        {"bottom panel", QRect(900, 1070, 1, 1), bottomPanelScreen(), popover, QRect(700, 448, 400, 600)},
        // Taller than the screen's free area: capped to it.
        {"capped", QRect(900, 10, 1, 1), topPanelScreen(), QSize(400, 1500), QRect(700, 32, 400, 1048)},
        {"left edge", QRect(5, 1070, 1, 1), bottomPanelScreen(), popover, QRect(0, 448, 400, 600)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Placement::place(c.anchor, c.size, c.screen), c.expected) << c.name;
    }
}

TEST(PopoverPlacement, NativeActivationPointsAreMappedPerScreen)
{
    // Two screens side by side: the left at scale 2 (1920 native pixels wide, 960 logical), the right at 1.
    const QList<Placement::Screen> screens{{QRect(0, 0, 960, 540), QRect(0, 0, 960, 540), 2.0},
                                           {QRect(960, 0, 1920, 1080), QRect(960, 0, 1920, 1080), 1.0}};
    EXPECT_EQ(Placement::logicalFromNative(QPoint(1800, 20), screens), QPoint(900, 10));
    EXPECT_EQ(Placement::logicalFromNative(QPoint(1000, 20), screens), QPoint(500, 10));
    // Past the left screen's native width the point is on the right screen, which is not scaled.
    EXPECT_EQ(Placement::logicalFromNative(QPoint(2000, 20), screens), QPoint(2000, 20));
    EXPECT_EQ(Placement::logicalFromNative(QPoint(-5, -5), screens), std::nullopt);

    EXPECT_EQ(Placement::screenFor(QRect(2000, 20, 1, 1), screens)->geometry, QRect(960, 0, 1920, 1080));
    // Off every screen: the nearest.
    EXPECT_EQ(Placement::screenFor(QRect(-50, 20, 1, 1), screens)->geometry, QRect(0, 0, 960, 540));
}
