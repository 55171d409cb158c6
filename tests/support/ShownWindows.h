/*
 * Lists the rectangles of one process's visible windows by asking the X server directly over a
 * connection of its own, so it needs no Qt platform plugin. It walks the direct children of the
 * screen's root and drops each one that fails a test: viewable, optionally override-redirect, then
 * owner pid. A failed connection or query gives an empty or shorter list, not an error.
 */
#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <cstdlib>
#include <xcb/xcb.h>

namespace pelorin::test {

// Top-level windows of process `pid` that the X server on `display` shows, in root coordinates; with
// `popupsOnly`, only those no window manager manages (override-redirect, as the popover is).
inline QList<QRect> shownWindows(const QString& display, qint64 pid, bool popupsOnly = false)
{
    QList<QRect> shown;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        // xcb_connect returns an object even when it fails, and that object still has to be
        // released.
        xcb_disconnect(connection);
        return shown;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // XCB reaches a screen only by stepping the iterator: for display ":1.2", screenNumber is 2
    // and two steps lead to its root.
    for (int i = 0; i < screenNumber && screens.rem; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_window_t root = screens.data->root;
    xcb_intern_atom_reply_t* pidAtom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 11, "_NET_WM_PID"), nullptr);
    const xcb_atom_t pidProperty = pidAtom ? pidAtom->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(pidAtom);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                                  (!popupsOnly || attributes->override_redirect);
            free(attributes);
            if (!viewable) {
                continue;
            }
            // Reads at most one 32-bit unit. A window without the property yields length 0, so the
            // length check must come before the value is read.
            xcb_get_property_reply_t* owner = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, children[i], pidProperty, XCB_ATOM_CARDINAL, 0, 1),
                nullptr);
            const bool ours = owner && xcb_get_property_value_length(owner) == 4 &&
                              *static_cast<const quint32*>(xcb_get_property_value(owner)) == quint32(pid);
            free(owner);
            if (!ours) {
                continue;
            }
            xcb_get_geometry_reply_t* geometry =
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr);
            if (geometry) {
                // The position is relative to the parent, here the root, so it needs no
                // translation.
                shown.append(QRect(geometry->x, geometry->y, geometry->width, geometry->height));
            }
            free(geometry);
        }
        free(tree);
    }
    xcb_disconnect(connection);
    return shown;
}

} // namespace pelorin::test
