/*
 * Checks how facts about the display choose the window's look: only a compositing manager together
 * with a 32-bit visual gives the rounded, translucent one, and unknown facts give the square one.
 */
#include "shared/WindowFrame.h"

#include <gtest/gtest.h>

using namespace pelorin;
using Facts = WindowCompositing::Facts;

TEST(WindowFrame, RoundedWithAShadowOnlyWhereTheDisplayComposites)
{
    const WindowFrame::Look square{false, 0, 0};
    const WindowFrame::Look rounded{true, WindowFrame::cornerRadius, WindowFrame::shadowMargin};
    struct Case
    {
        const char* name;
        std::optional<Facts> facts;
        WindowFrame::Look expected;
    };
    const Case cases[] = {
        {"no X server to ask", std::nullopt, square},
        {"no compositing manager", Facts{false, true}, square},
        {"a manager but no 32-bit visual", Facts{true, false}, square},
        {"neither", Facts{false, false}, square},
        {"a manager and a 32-bit visual", Facts{true, true}, rounded},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowFrame::lookFor(c.facts), c.expected) << c.name;
        // The && tests the optional first, so the row without facts yields false and never
        // dereferences it.
        EXPECT_EQ(c.facts && WindowCompositing::allowsTranslucency(*c.facts), c.expected.translucent) << c.name;
    }
}
