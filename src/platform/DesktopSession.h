#pragma once

#include <QByteArray>
#include <QByteArrayList>

namespace pelorin {

// The desktop session the app starts in, as its environment tells it. Read once, before the
// QApplication exists, to pick Qt's platform; the global hot key reads it again to pick its kind.
struct DesktopSession
{
    // WAYLAND_DISPLAY, DISPLAY, XDG_SESSION_TYPE and QT_QPA_PLATFORM; empty when unset.
    QByteArray waylandDisplay;
    QByteArray x11Display;
    QByteArray sessionType;
    QByteArray qtPlatform;

    bool operator==(const DesktopSession&) const = default;

    static DesktopSession fromEnvironment();

    // Whether this is a Wayland session: XDG_SESSION_TYPE says so, or it names no graphical
    // session ("tty", unset) and WAYLAND_DISPLAY is set. A session that calls itself "x11" is one
    // even with WAYLAND_DISPLAY set (a nested compositor).
    bool isWayland() const;

    // The arguments to build the QApplication from: `arguments` as given, with "-platform xcb"
    // appended on a Wayland session where XWayland is there (DISPLAY set) and the user chose no Qt
    // platform (QT_QPA_PLATFORM or -platform). A Wayland client cannot place its windows, and the
    // popover opens at the tray item. Nothing is put in the environment: programs the app starts
    // (the browser, the file manager, an updated copy) choose for themselves.
    QByteArrayList qtArguments(QByteArrayList arguments) const;
};

} // namespace pelorin
