/*
 * Checks how DesktopSession tells a Wayland session from its settings, and when it adds "-platform
 * xcb" to the program's arguments. Both answers come from values given in the table, so the
 * desktop that runs the test has no influence. They are checked separately because a Wayland
 * session does not always get the extra arguments.
 */
#include "platform/DesktopSession.h"

#include <gtest/gtest.h>

using namespace pelorin;

TEST(DesktopSession, QtRunsThroughXWaylandOnAWaylandSessionUnlessTheUserChoseAPlatform)
{
    const QByteArrayList plain = {"pelorin-helper"};
    const QByteArrayList withXcb = {"pelorin-helper", "-platform", "xcb"};
    struct Case
    {
        const char* name;
        // In order: the Wayland display, the X display, the session type and the Qt platform
        // chosen through the environment. An empty string stands for a value that is not set.
        DesktopSession session;
        QByteArrayList arguments;
        bool wayland;
        QByteArrayList expected;
    };
    const Case cases[] = {
        {"X11 session", {"", ":0", "x11", ""}, plain, false, plain},
        {"X11 without a session type", {"", ":0", "", ""}, plain, false, plain},
        {"Wayland with XWayland", {"wayland-0", ":0", "wayland", ""}, plain, true, withXcb},
        {"Wayland display alone, with XWayland", {"wayland-0", ":1", "", ""}, plain, true, withXcb},
        {"Wayland display in a tty-typed session", {"wayland-0", ":1", "tty", ""}, plain, true, withXcb},
        {"Wayland session type alone, with XWayland", {"", ":0", "wayland", ""}, plain, true, withXcb},
        {"Wayland without XWayland", {"wayland-0", "", "wayland", ""}, plain, true, plain},
        {"nested compositor in an X11 session", {"wayland-1", ":0", "x11", ""}, plain, false, plain},
        {"user chose through the environment", {"wayland-0", ":0", "wayland", "wayland"}, plain, true, plain},
        {"user chose on the command line",
         {"wayland-0", ":0", "wayland", ""},
         {"pelorin-helper", "-platform", "wayland"},
         true,
         {"pelorin-helper", "-platform", "wayland"}},
        {"user chose with two dashes",
         {"wayland-0", ":0", "wayland", ""},
         {"pelorin-helper", "--platform", "offscreen"},
         true,
         {"pelorin-helper", "--platform", "offscreen"}},
        {"other arguments are kept",
         {"wayland-0", ":0", "wayland", ""},
         {"pelorin-helper", "-style", "fusion"},
         true,
         {"pelorin-helper", "-style", "fusion", "-platform", "xcb"}},
        {"the program's own name is no choice",
         {"wayland-0", ":0", "", ""},
         {"-platform"},
         true,
         {"-platform", "-platform", "xcb"}},
        {"no display at all", {"", "", "", ""}, plain, false, plain},
    };
    for (const Case& c : cases) {
        // A Wayland display counts unless the session type is x11, as with a nested compositor;
        // the type wayland is enough without a display.
        EXPECT_EQ(c.session.isWayland(), c.wayland) << c.name;
        // The arguments grow only when the session is Wayland, an X display exists and no platform
        // was chosen. The search for a choice skips the first argument, which is the program's
        // name.
        EXPECT_EQ(c.session.qtArguments(c.arguments), c.expected) << c.name;
    }
}
