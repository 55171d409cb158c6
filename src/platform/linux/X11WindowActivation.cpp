/*
 * Raises a Qt window and asks for its activation, then repeats the request straight to the X11
 * window manager when there is an X11 connection and a usable user time. The connection is
 * borrowed from Qt. Atom names and the root window are looked up by blocking round trips, and a
 * lookup that fails comes back as a NONE value, which ends the direct request without an error.
 */
#include "platform/WindowActivation.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstring>

namespace pelorin {

namespace {

// Null when there is no QGuiApplication or Qt runs on another platform such as Wayland. Qt owns
// the connection, so callers must not disconnect it.
xcb_connection_t* qtConnection()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // xcb replies are malloc'ed and belong to the caller; free() accepts the null of a failed
    // reply.
    std::free(reply);
    return result;
}

xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window)
{
    // The geometry reply names the root of the window's own screen, which stays right where a
    // display has several screens.
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const xcb_window_t root = reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return root;
}

// Stamps the window with the user's action time and asks the window manager, as the application
// itself, to activate it at that time (the EWMH way).
void activateAt(xcb_connection_t* connection, xcb_window_t window, quint32 userTime)
{
    const xcb_atom_t userTimeAtom = atom(connection, "_NET_WM_USER_TIME");
    const xcb_atom_t activeWindowAtom = atom(connection, "_NET_ACTIVE_WINDOW");
    const xcb_window_t root = rootOf(connection, window);
    if (userTimeAtom == XCB_ATOM_NONE || activeWindowAtom == XCB_ATOM_NONE || root == XCB_WINDOW_NONE) {
        return;
    }
    const uint32_t time = userTime;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, userTimeAtom, XCB_ATOM_CARDINAL, 32, 1, &time);

    xcb_client_message_event_t message;
    // Clears the data words that are not set below, so no stack garbage is sent.
    std::memset(&message, 0, sizeof(message));
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = activeWindowAtom;
    message.data.data32[0] = 1; // source: an application
    message.data.data32[1] = time;
    message.data.data32[2] = XCB_WINDOW_NONE;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // xcb only queues requests; without the flush they could wait in the buffer until some later
    // call.
    xcb_flush(connection);
}

} // namespace

void WindowActivation::activate(QWindow& window, std::optional<quint32> userTime)
{
    window.raise();
    window.requestActivate();
    // Zero is left out because a _NET_WM_USER_TIME of 0 asks the window manager not to focus the
    // window when it is mapped.
    if (xcb_connection_t* connection = qtConnection(); connection && userTime && *userTime != 0) {
        activateAt(connection, static_cast<xcb_window_t>(window.winId()), *userTime);
    }
}

} // namespace pelorin
