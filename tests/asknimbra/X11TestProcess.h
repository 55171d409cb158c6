#pragma once

#include "support/AsyncTest.h"
#include "support/X11ChildProcess.h"

#include <QFile>
#include <QKeyCombination>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace pelorin::test {

inline constexpr xcb_keysym_t keysymSpace = 0x20;
inline constexpr xcb_keysym_t keysymAltL = 0xffe9;
inline constexpr xcb_keysym_t keysymShiftL = 0xffe1;
inline constexpr xcb_keysym_t keysymCapsLock = 0xffe5;
inline constexpr xcb_keysym_t keysymNumLock = 0xff7f;
inline constexpr xcb_keysym_t keysymMarker = 'k';
inline constexpr xcb_keysym_t keysymEscape = 0xff1b;

// A second X client: it competes for the key and types through XTEST.
class OtherClient
{
public:
    OtherClient()
    {
        m_connection = xcb_connect(qgetenv("DISPLAY").constData(), nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_connection);
    }
    ~OtherClient()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }

    bool connected() const { return xcb_connection_has_error(m_connection) == 0; }

    xcb_keycode_t keycode(xcb_keysym_t keysym) const
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }

    // The modifier bit that a key is mapped to.
    uint16_t modifierOf(xcb_keysym_t keysym) const
    {
        const xcb_keycode_t wanted = keycode(keysym);
        auto* reply = xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
        uint16_t mask = 0;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
            for (int i = 0; i < reply->keycodes_per_modifier; ++i) {
                if (codes[modifier * reply->keycodes_per_modifier + i] == wanted) {
                    mask = uint16_t(1u << modifier);
                }
            }
        }
        std::free(reply);
        return mask;
    }

    uint16_t alt() const { return modifierOf(keysymAltL); }
    uint16_t numLock() const { return modifierOf(keysymNumLock); }
    QList<uint16_t> variants() const
    {
        return {alt(), uint16_t(alt() | XCB_MOD_MASK_LOCK), uint16_t(alt() | numLock()),
                uint16_t(alt() | XCB_MOD_MASK_LOCK | numLock())};
    }

    // The X error code of grabbing Space with these modifiers, 0 when the grab succeeded.
    int grabSpace(uint16_t modifiers)
    {
        const auto cookie = xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keycode(keysymSpace),
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
        const int code = error ? error->error_code : 0;
        std::free(error);
        return code;
    }
    void ungrabSpace(uint16_t modifiers)
    {
        xcb_void_cookie_t cookie = xcb_ungrab_key_checked(m_connection, keycode(keysymSpace), m_root, modifiers);
        std::free(xcb_request_check(m_connection, cookie));
    }

    // A 32-bit property of a window, or none.
    std::optional<uint32_t> cardinalProperty(xcb_window_t window, const char* name)
    {
        auto* atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 1, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t property = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atom);
        auto* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        std::optional<uint32_t> value;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4) {
            value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        }
        std::free(reply);
        return value;
    }

    // The window that has the keyboard focus (none, the pointer's root, or a window).
    xcb_window_t inputFocus()
    {
        auto* reply = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
        std::free(reply);
        return focus;
    }

    // Whether a window manager announces itself on the root window.
    bool windowManagerRuns()
    {
        static const char name[] = "_NET_SUPPORTING_WM_CHECK";
        auto* atom =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 1, sizeof(name) - 1, name), nullptr);
        const xcb_atom_t property = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atom);
        if (property == XCB_ATOM_NONE) {
            return false;
        }
        auto* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_root, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool runs = reply && xcb_get_property_value_length(reply) == 4;
        std::free(reply);
        return runs;
    }

    // Whether a window manager takes in new windows: maps a small window of this client's own until
    // something has put it in a frame (a request the manager drops leaves it unmapped), and
    // destroys it again.
    bool newWindowsAreFramed()
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const bool framed = waitUntil(
            [&] {
                if (parentOf(window) != m_root) {
                    return true;
                }
                xcb_map_window(m_connection, window);
                xcb_flush(m_connection);
                return false;
            },
            30'000);
        xcb_destroy_window(m_connection, window);
        xcb_flush(m_connection);
        return framed;
    }

    void press(xcb_keysym_t keysym) { fake(XCB_KEY_PRESS, keysym); }
    void release(xcb_keysym_t keysym) { fake(XCB_KEY_RELEASE, keysym); }
    void tap(xcb_keysym_t keysym)
    {
        press(keysym);
        release(keysym);
    }
    // Presses the keys in order and releases them in reverse.
    void chord(const QList<xcb_keysym_t>& keys)
    {
        for (const xcb_keysym_t key : keys) {
            press(key);
        }
        for (auto it = keys.crbegin(); it != keys.crend(); ++it) {
            release(*it);
        }
    }

private:
    xcb_window_t parentOf(xcb_window_t window)
    {
        auto* reply = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        const xcb_window_t parent = reply ? reply->parent : xcb_window_t(XCB_NONE);
        std::free(reply);
        return parent;
    }

    void fake(uint8_t type, xcb_keysym_t keysym)
    {
        const auto cookie =
            xcb_test_fake_input_checked(m_connection, type, keycode(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(xcb_request_check(m_connection, cookie));
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t* m_symbols = nullptr;
};

inline const QKeyCombination altSpace(Qt::AltModifier, Qt::Key_Space);

// A small window manager on this test's own display, for as long as the object lives. Its
// configuration binds no keys: its stock one takes Alt+Space for the window menu.
class WindowManager
{
public:
    WindowManager()
    {
        const QString config = m_folder.filePath(QStringLiteral("rc.xml"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            ADD_FAILURE() << "cannot write the window manager's configuration";
            return;
        }
        file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse></mouse>
</openbox_config>
)");
        file.close();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("openbox"),
                        {QStringLiteral("--sm-disable"), QStringLiteral("--config-file"), config});
    }
    ~WindowManager()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(10'000);
        }
    }

    // Waits until it manages the display; false when it could not start. It announces itself on the
    // root window before it is ready for new windows, and a window mapped in between is never shown:
    // only a window it has framed says that it is.
    bool waitUntilRunning(OtherClient& other)
    {
        if (!m_process.waitForStarted(10'000)) {
            return false;
        }
        return waitUntil([&] { return other.windowManagerRuns() || m_process.state() == QProcess::NotRunning; },
                         30'000) &&
               m_process.state() == QProcess::Running && other.newWindowsAreFramed();
    }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};

} // namespace pelorin::test
