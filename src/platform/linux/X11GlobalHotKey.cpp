#include "platform/DesktopSession.h"
#include "platform/GlobalHotKey.h"
#include "platform/linux/PortalGlobalHotKey.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QList>
#include <QSet>
#include <QtGui/qguiapplication_platform.h>
#include <array>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// The XKB header names a field "explicit", a C++ keyword.
#define explicit xkbExplicit
#include <xcb/xkb.h>
#undef explicit

namespace pelorin {

namespace {

// Key symbols of the modifier keys, from the X protocol's keysym table.
constexpr xcb_keysym_t keysymAltL = 0xffe9;
constexpr xcb_keysym_t keysymAltR = 0xffea;
constexpr xcb_keysym_t keysymSuperL = 0xffeb;
constexpr xcb_keysym_t keysymSuperR = 0xffec;
constexpr xcb_keysym_t keysymNumLock = 0xff7f;

constexpr uint8_t errorBadAccess = 10;
// XKB event sub-types that announce a new keyboard map.
constexpr uint8_t xkbNewKeyboardNotify = 0;
constexpr uint8_t xkbMapNotify = 1;

xcb_connection_t* qtConnection()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) {
        return nullptr;
    }
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The X key symbol of a Qt key, for the Latin-1 range where the two coincide (letters lower-cased,
// as the keyboard map lists them first); 0 for any other key.
xcb_keysym_t keysymOf(Qt::Key key)
{
    const int code = int(key);
    if (code >= Qt::Key_A && code <= Qt::Key_Z) {
        return xcb_keysym_t(code - Qt::Key_A + 'a');
    }
    if (code >= 0x20 && code <= 0xff) {
        return xcb_keysym_t(code);
    }
    return 0;
}

// The grab goes through Qt's own connection, so its events arrive in Qt's event stream: the filter
// below sees them, and Qt, which sees them too, keeps their time for the panel's activation.
class X11GlobalHotKey final : public GlobalHotKey, public QAbstractNativeEventFilter
{
public:
    X11GlobalHotKey(xcb_connection_t* connection, QKeyCombination combination, xcb_keysym_t keysym,
                    std::function<void()> action)
        : GlobalHotKey(combination, std::move(action)), m_connection(connection), m_keysym(keysym)
    {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it)) {
            m_roots.append(it.data->root);
        }
        m_xkbFirstEvent = xkbFirstEvent();
        m_pressesAlone = m_xkbFirstEvent != 0 && askForPressesAlone();
    }

    ~X11GlobalHotKey() override
    {
        if (QCoreApplication::instance()) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
        ungrab();
    }

    std::optional<Unavailability> start()
    {
        if (auto failure = grab()) {
            return failure;
        }
        QCoreApplication::instance()->installNativeEventFilter(this);
        return std::nullopt;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            keyPressed(*reinterpret_cast<const xcb_key_press_event_t*>(event));
        } else if (type == XCB_KEY_RELEASE) {
            keyReleased(*reinterpret_cast<const xcb_key_release_event_t*>(event));
        } else if (type == XCB_MAPPING_NOTIFY) {
            const auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
            if (mapping->request != XCB_MAPPING_POINTER) {
                regrab();
            }
        } else if (m_xkbFirstEvent != 0 && type == m_xkbFirstEvent) {
            // Byte 1 of every XKB event is its sub-type.
            const uint8_t xkbType = reinterpret_cast<const uint8_t*>(event)[1];
            if (xkbType == xkbNewKeyboardNotify || xkbType == xkbMapNotify) {
                regrab();
            }
        }
        // Qt sees every event too.
        return false;
    }

private:
    struct Grab
    {
        xcb_window_t root;
        xcb_keycode_t keycode;
        uint16_t modifiers;
    };

    uint8_t xkbFirstEvent() const
    {
        static const char name[] = "XKEYBOARD";
        auto cookie = xcb_query_extension(m_connection, sizeof(name) - 1, name);
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(m_connection, cookie, nullptr);
        uint8_t first = 0;
        if (reply && reply->present) {
            first = reply->first_event;
        }
        std::free(reply);
        return first;
    }

    // Asks the server to repeat a held key as presses alone on this connection (detectable
    // auto-repeat). Qt does not ask: it pairs the release and the press of a repeat by their shared
    // timestamp, which a real release and press within one millisecond (typed by a program) share
    // too. The setting stays for the connection, so Qt's own windows also see a held key as
    // repeated presses, as they do under most other toolkits.
    bool askForPressesAlone() const
    {
        const auto use = xcb_xkb_use_extension(m_connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION);
        xcb_xkb_use_extension_reply_t* used = xcb_xkb_use_extension_reply(m_connection, use, nullptr);
        const bool supported = used && used->supported;
        std::free(used);
        if (!supported) {
            return false;
        }
        const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        const auto cookie = xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0);
        xcb_xkb_per_client_flags_reply_t* reply = xcb_xkb_per_client_flags_reply(m_connection, cookie, nullptr);
        const bool set = reply && (reply->value & flag) != 0;
        std::free(reply);
        return set;
    }

    bool isOurs(xcb_keycode_t keycode, xcb_window_t window) const
    {
        return m_keycodes.contains(keycode) && m_roots.contains(window);
    }

    void keyPressed(const xcb_key_press_event_t& press)
    {
        if (!isOurs(press.detail, press.event) || (press.state & m_relevantModifiers) != m_modifiers) {
            return;
        }
        // A held key repeats as presses alone where the server agreed to that; elsewhere as a
        // release and a press sharing one timestamp.
        const bool pairedRepeat =
            !m_pressesAlone && press.detail == m_lastReleaseKey && press.time == m_lastReleaseTime;
        const bool repeat = m_down || pairedRepeat;
        m_down = true;
        if (!repeat) {
            trigger();
        }
    }

    void keyReleased(const xcb_key_release_event_t& release)
    {
        if (!isOurs(release.detail, release.event)) {
            return;
        }
        m_down = false;
        m_lastReleaseKey = release.detail;
        m_lastReleaseTime = release.time;
    }

    // Reads the modifier bits of Alt, Super and Num Lock from the current modifier mapping and the
    // key codes of the key.
    void readMapping()
    {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
        const auto keycodesOf = [symbols](xcb_keysym_t keysym) {
            QSet<xcb_keycode_t> codes;
            if (xcb_keycode_t* list = xcb_key_symbols_get_keycode(symbols, keysym)) {
                for (xcb_keycode_t* code = list; *code != XCB_NO_SYMBOL; ++code) {
                    codes.insert(*code);
                }
                std::free(list);
            }
            return codes;
        };
        const QSet<xcb_keycode_t> alt = keycodesOf(keysymAltL) | keycodesOf(keysymAltR);
        const QSet<xcb_keycode_t> super = keycodesOf(keysymSuperL) | keycodesOf(keysymSuperR);
        const QSet<xcb_keycode_t> numLock = keycodesOf(keysymNumLock);
        const QSet<xcb_keycode_t> key = keycodesOf(m_keysym);
        xcb_key_symbols_free(symbols);

        uint16_t altMask = 0;
        uint16_t superMask = 0;
        m_numLockMask = 0;
        auto cookie = xcb_get_modifier_mapping(m_connection);
        if (xcb_get_modifier_mapping_reply_t* reply = xcb_get_modifier_mapping_reply(m_connection, cookie, nullptr)) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
            const int perModifier = reply->keycodes_per_modifier;
            // Shift, Lock and Control have fixed bits; Mod1 to Mod5 are whatever the map says.
            for (int modifier = 3; modifier < 8; ++modifier) {
                for (int i = 0; i < perModifier; ++i) {
                    const xcb_keycode_t code = codes[modifier * perModifier + i];
                    if (code == 0) {
                        continue;
                    }
                    const auto bit = uint16_t(1u << modifier);
                    if (alt.contains(code) && altMask == 0) {
                        altMask = bit;
                    }
                    if (super.contains(code) && superMask == 0) {
                        superMask = bit;
                    }
                    if (numLock.contains(code) && m_numLockMask == 0) {
                        m_numLockMask = bit;
                    }
                }
            }
            std::free(reply);
        }

        const Qt::KeyboardModifiers wanted = combination().keyboardModifiers();
        const uint16_t alternative = altMask ? altMask : uint16_t(XCB_MOD_MASK_1);
        const uint16_t meta = superMask ? superMask : uint16_t(XCB_MOD_MASK_4);
        m_modifiers = 0;
        if (wanted & Qt::ShiftModifier) {
            m_modifiers |= XCB_MOD_MASK_SHIFT;
        }
        if (wanted & Qt::ControlModifier) {
            m_modifiers |= XCB_MOD_MASK_CONTROL;
        }
        if (wanted & Qt::AltModifier) {
            m_modifiers |= alternative;
        }
        if (wanted & Qt::MetaModifier) {
            m_modifiers |= meta;
        }
        m_relevantModifiers = uint16_t(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | alternative | meta);
        m_keycodes = key;
    }

    // The key with its modifiers, and again with Caps Lock, Num Lock and both, so a lit lock key
    // does not switch the hot key off.
    QList<uint16_t> variants() const
    {
        QList<uint16_t> result;
        for (const uint16_t locks :
             {uint16_t(0), uint16_t(XCB_MOD_MASK_LOCK), m_numLockMask, uint16_t(XCB_MOD_MASK_LOCK | m_numLockMask)}) {
            const auto modifiers = uint16_t(m_modifiers | locks);
            if (!result.contains(modifiers)) {
                result.append(modifiers);
            }
        }
        return result;
    }

    std::optional<Unavailability> grab()
    {
        readMapping();
        if (m_keycodes.isEmpty()) {
            return Unavailability::noGlobalKeys;
        }
        QList<std::pair<Grab, xcb_void_cookie_t>> requests;
        for (const xcb_window_t root : std::as_const(m_roots)) {
            for (const xcb_keycode_t keycode : std::as_const(m_keycodes)) {
                for (const uint16_t modifiers : variants()) {
                    const Grab grab{root, keycode, modifiers};
                    // Without owner events every press and release of the key is reported on the
                    // root window, also while one of this app's windows (the panel) has the focus;
                    // with them a press or release would go to that window, and a release lost there
                    // makes the next press look like a repeat.
                    requests.append({grab, xcb_grab_key_checked(m_connection, 0, root, modifiers, keycode,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
                }
            }
        }
        std::optional<Unavailability> failure;
        for (const auto& [grab, cookie] : std::as_const(requests)) {
            if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
                const bool taken = error->error_code == errorBadAccess;
                std::free(error);
                if (!failure || taken) {
                    failure = taken ? Unavailability::taken : Unavailability::noGlobalKeys;
                }
            } else {
                m_grabs.append(grab);
            }
        }
        if (failure) {
            // Another client holds some variant: give back the ones taken, so nothing half-works.
            ungrab();
        }
        return failure;
    }

    // Waits until the server has released every grab, so the key is free for others on return.
    void ungrab()
    {
        QList<xcb_void_cookie_t> cookies;
        for (const Grab& grab : std::as_const(m_grabs)) {
            cookies.append(xcb_ungrab_key_checked(m_connection, grab.keycode, grab.root, grab.modifiers));
        }
        m_grabs.clear();
        for (const xcb_void_cookie_t cookie : std::as_const(cookies)) {
            std::free(xcb_request_check(m_connection, cookie));
        }
    }

    void regrab()
    {
        ungrab();
        m_down = false;
        // A key now held by someone else simply stays unavailable until the next mapping change.
        grab();
    }

    xcb_connection_t* m_connection;
    xcb_keysym_t m_keysym;
    uint8_t m_xkbFirstEvent = 0;
    bool m_pressesAlone = false;
    QList<xcb_window_t> m_roots;
    QSet<xcb_keycode_t> m_keycodes;
    uint16_t m_modifiers = 0;
    uint16_t m_relevantModifiers = 0;
    uint16_t m_numLockMask = 0;
    QList<Grab> m_grabs;
    bool m_down = false;
    xcb_keycode_t m_lastReleaseKey = 0;
    xcb_timestamp_t m_lastReleaseTime = 0;
};

} // namespace

bool GlobalHotKey::isSupported()
{
    return DesktopSession::fromEnvironment().isWayland() || qtConnection() != nullptr;
}

GlobalHotKey::Registration GlobalHotKey::create(QKeyCombination combination, std::function<void()> action,
                                                const Listing& listing, Clock& clock, TimerSource& timers)
{
    // A Wayland session's keys belong to its compositor, whatever platform Qt runs on.
    if (DesktopSession::fromEnvironment().isWayland()) {
        return createPortalGlobalHotKey(QDBusConnection::sessionBus(), combination, std::move(action), listing, clock,
                                        timers);
    }
    xcb_connection_t* connection = qtConnection();
    const xcb_keysym_t keysym = keysymOf(combination.key());
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                                               Qt::AltModifier | Qt::MetaModifier);
    if (!connection || keysym == 0 || modifiers == Qt::NoModifier) {
        return {nullptr, Unavailability::noGlobalKeys};
    }
    auto hotKey = std::make_unique<X11GlobalHotKey>(connection, QKeyCombination(modifiers, combination.key()), keysym,
                                                    std::move(action));
    if (auto failure = hotKey->start()) {
        return {nullptr, failure};
    }
    return {std::move(hotKey), std::nullopt};
}

} // namespace pelorin
