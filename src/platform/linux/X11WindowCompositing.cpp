/*
 * Asks the X server whether the screen in use offers a 32-bit TrueColor visual and whether a
 * compositing manager runs there. The screen number comes from DISPLAY and serves twice: to step
 * to the right screen and to build the name of the manager's selection. No result at all means
 * that the question could not be put, which differs from facts that say no.
 */
#include "platform/WindowCompositing.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <xcb/xcb.h>

namespace pelorin::WindowCompositing {

namespace {

// The screen number of the display name (":0.1" is screen 1), as the connection was opened with it.
int screenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    // Searching after the last colon skips dots in a host name: "a.b:10.1" gives "1", while
    // "a.b:10" finds no dot and falls back to screen 0.
    const qsizetype dot = display.indexOf('.', colon + 1);
    if (colon < 0 || dot < 0) {
        return 0;
    }
    bool ok = false;
    const int number = display.mid(dot + 1).toInt(&ok);
    return ok && number >= 0 ? number : 0;
}

} // namespace

std::optional<Facts> query()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return std::nullopt;
    }
    const int number = screenNumber();
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // A number past the last screen runs the iterator out: with one screen and number 1, a single
    // step leaves rem at 0 and the query returns nothing.
    for (int i = 0; i < number && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem <= 0) {
        return std::nullopt;
    }
    const xcb_screen_t* screen = screens.data;

    Facts facts;
    for (xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(screen);
         depths.rem > 0 && !facts.hasArgbVisual; xcb_depth_next(&depths)) {
        if (depths.data->depth != 32) {
            continue;
        }
        for (xcb_visualtype_iterator_t visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                facts.hasArgbVisual = true;
                break;
            }
        }
    }

    // A compositing manager owns one selection per screen, "_NET_WM_CM_S0" for screen 0. The 1
    // passed to xcb_intern_atom looks the name up without creating it, so NONE means that no
    // client has ever used the name and there can be no owner to ask for.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(number);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        facts.managerRuns = owner && owner->owner != XCB_NONE;
        std::free(owner);
    }
    std::free(atom);
    return facts;
}

} // namespace pelorin::WindowCompositing
