/*
 * Keeps the platform-independent state of a hot key: presses are queued for the event loop, and
 * the desktop's later answer is stored, then announced.
 */
#include "platform/GlobalHotKey.h"

#include "core/Clock.h"
#include "core/TimerSource.h"

#include <QKeySequence>
#include <QTimer>

namespace pelorin {

GlobalHotKey::GlobalHotKey(QKeyCombination combination, std::function<void()> action, bool pending)
    : m_combination(combination), m_action(std::move(action)), m_pending(pending)
{
    if (!pending) {
        m_keys = QKeySequence(combination).toString(QKeySequence::NativeText);
    }
}

GlobalHotKey::Registration GlobalHotKey::create(QKeyCombination combination, std::function<void()> action)
{
    return create(combination, std::move(action), Listing{}, Clock::system(), TimerSource::system());
}

void GlobalHotKey::trigger()
{
    // With `this` as context, a queued action is dropped when the hot key is destroyed before it
    // runs.
    QTimer::singleShot(0, this, [this] {
        if (m_action) {
            m_action();
        }
    });
}

void GlobalHotKey::settle(std::optional<Unavailability> unavailable, QString keys)
{
    m_pending = false;
    m_unavailable = unavailable;
    m_keys = std::move(keys);
    // Emitted last, so that directly connected slots read the new state.
    Q_EMIT changed();
}

} // namespace pelorin
