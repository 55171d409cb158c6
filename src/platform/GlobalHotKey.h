#pragma once

#include <QKeyCombination>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace pelorin {

class Clock;
class TimerSource;

// A system-wide hot key: its action runs on the main thread whenever the key is pressed, whichever
// application has the focus. Destroying the object releases the key.
//
// The kind follows the desktop session, not Qt's platform: on X11 sessions the key is grabbed on
// the X display; on Wayland sessions it is asked of the desktop's GlobalShortcuts portal (never
// grabbed through XWayland, where a grab fires only while an X11 window has the focus). The portal
// answers later and may give other keys than the ones asked for, or none.
class GlobalHotKey : public QObject
{
    Q_OBJECT

public:
    // Why a hot key could not be had, or stopped working.
    enum class Unavailability
    {
        // This desktop offers applications no global keys (the offscreen platform, a Wayland
        // desktop without the GlobalShortcuts portal).
        noGlobalKeys,
        // Another program holds the key (some window managers bind Alt+Space to their window menu).
        taken,
        // The desktop did not bind the shortcut (its dialog was dismissed or refused it).
        declined,
        // The desktop bound the shortcut with no keys (the ones asked for were taken there); the user
        // can give it keys in the desktop's settings, and the hot key follows.
        unassigned,
        // The desktop has not answered the request for the shortcut in time (its portal hangs); its
        // answer still settles the hot key when it comes.
        noAnswer,
    };

    // How a desktop that keeps shortcuts itself (the portal) is to list the key.
    struct Listing
    {
        // Stable from run to run: the desktop keeps the user's own choice of keys under it.
        QString id = QStringLiteral("hotkey");
        // What the desktop's shortcut settings show.
        QString description;
        // Take the keys the desktop kept for this id in an earlier run and bind only when it kept
        // none (at start); otherwise bind anew, which can show the desktop's dialog (when the user
        // turned the key on).
        bool reuseKept = false;
    };

    // Either a hot key or the reason there is none. A hot key the desktop has yet to answer for is
    // pending: it settles later and says so with changed().
    struct Registration
    {
        std::unique_ptr<GlobalHotKey> hotKey;
        std::optional<Unavailability> unavailable;

        explicit operator bool() const { return hotKey != nullptr; }
    };

    ~GlobalHotKey() override = default;

    // Registers `combination` (a key with Alt, Ctrl, Shift or Meta). `action` runs once per
    // press: the repeats of a held key do not run it again, nor do the desktop's presses within
    // 200 ms of one that ran it (`clock`). On X11, only combinations with a modifier and a key of the
    // Latin-1 range are supported; anything else is noGlobalKeys. `timers` time the desktop's answers.
    static Registration create(QKeyCombination combination, std::function<void()> action, const Listing& listing,
                               Clock& clock, TimerSource& timers);
    // With the system's clock and timers.
    static Registration create(QKeyCombination combination, std::function<void()> action);

    // Whether this session can give global keys at all: an X11 session on an X display, or a
    // Wayland session (whose desktop may still turn out to offer no portal for them).
    static bool isSupported();

    QKeyCombination combination() const { return m_combination; }

    // The desktop has yet to answer.
    bool isPending() const { return m_pending; }
    // Why the key does not work, once settled; none while it works or is pending.
    std::optional<Unavailability> unavailable() const { return m_unavailable; }
    // The keys as the desktop names them ("Alt+Space"); empty while pending or without keys.
    const QString& keys() const { return m_keys; }

Q_SIGNALS:
    // isPending(), unavailable() or keys() changed.
    void changed();

protected:
    // A hot key that works at once with `combination`'s own keys, or, when `pending`, one that
    // waits for the desktop's answer.
    GlobalHotKey(QKeyCombination combination, std::function<void()> action, bool pending = false);

    // Queues the action on the main thread's event loop, so it never runs inside the platform's
    // event delivery.
    void trigger();
    // Records the desktop's answer (or a later change) and announces it.
    void settle(std::optional<Unavailability> unavailable, QString keys);

private:
    QKeyCombination m_combination;
    std::function<void()> m_action;
    bool m_pending = false;
    std::optional<Unavailability> m_unavailable;
    QString m_keys;
};

} // namespace pelorin
