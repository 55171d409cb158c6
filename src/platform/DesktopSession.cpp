/*
 * Captures the session's environment variables in a value and derives from it whether the session
 * is Wayland and which arguments Qt gets. The decisions read only the captured fields, not the
 * environment.
 */
#include "platform/DesktopSession.h"

namespace pelorin {

DesktopSession DesktopSession::fromEnvironment()
{
    return DesktopSession{qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"), qgetenv("XDG_SESSION_TYPE"),
                          qgetenv("QT_QPA_PLATFORM")};
}

bool DesktopSession::isWayland() const
{
    if (sessionType == "wayland") {
        return true;
    }
    if (sessionType == "x11") {
        return false;
    }
    return !waylandDisplay.isEmpty();
}

QByteArrayList DesktopSession::qtArguments(QByteArrayList arguments) const
{
    // Qt reads its own options after the program's name, with one dash or two.
    bool platformChosen = !qtPlatform.isEmpty();
    // Starts after the program's name, and does not run at all when QT_QPA_PLATFORM already made
    // the choice.
    for (qsizetype i = 1; i < arguments.size() && !platformChosen; ++i) {
        platformChosen = arguments.at(i) == "-platform" || arguments.at(i) == "--platform";
    }
    if (!platformChosen && isWayland() && !x11Display.isEmpty()) {
        arguments << QByteArrayLiteral("-platform") << QByteArrayLiteral("xcb");
    }
    return arguments;
}

} // namespace pelorin
