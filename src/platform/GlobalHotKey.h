#pragma once

#include <QKeyCombination>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace pelorin {

// A system-wide hot key: its action runs on the main thread whenever the key is pressed, whichever
// application has the focus. Destroying the object releases the key.
class GlobalHotKey : public QObject
{
    Q_OBJECT

public:
    // Why a hot key could not be had.
    enum class Unavailability
    {
        // This display offers applications no global keys (Wayland, the offscreen platform).
        noGlobalKeys,
        // Another program holds the key (some window managers bind Alt+Space to their window menu).
        taken,
    };

    // Either a registered hot key or the reason there is none.
    struct Registration
    {
        std::unique_ptr<GlobalHotKey> hotKey;
        std::optional<Unavailability> unavailable;

        explicit operator bool() const { return hotKey != nullptr; }
    };

    ~GlobalHotKey() override = default;

    // Registers `combination` (a key with Alt, Ctrl, Shift or Meta). `action` runs once per physical
    // press: the repeats of a held key do not run it again. Only combinations with a modifier and a
    // key of the Latin-1 range are supported; anything else is noGlobalKeys.
    static Registration create(QKeyCombination combination, std::function<void()> action);

    // Whether this display can give global keys at all (false on Wayland and offscreen). The key may
    // still be taken by another program.
    static bool isSupported();

    QKeyCombination combination() const { return m_combination; }

protected:
    GlobalHotKey(QKeyCombination combination, std::function<void()> action)
        : m_combination(combination), m_action(std::move(action))
    {}

    // Queues the action on the main thread's event loop, so it never runs inside the platform's
    // event delivery.
    void trigger();

private:
    QKeyCombination m_combination;
    std::function<void()> m_action;
};

} // namespace pelorin
