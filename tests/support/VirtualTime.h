#pragma once

#include "core/Clock.h"
#include "core/TimerSource.h"

#include <QDateTime>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace pelorin::test {

// A clock and timer source that move only when a test says so. Timers fire in due order, each with
// the clock set to its due time; queued Qt events are delivered after every firing, so coroutines
// that a timer resumes run to their next suspension before time moves on.
class VirtualTime final : public Clock, public TimerSource
{
public:
    explicit VirtualTime(qint64 startMilliseconds = 1'700'000'000'000);
    ~VirtualTime() override;

    qint64 nowMilliseconds() const override { return m_now; }
    std::unique_ptr<Timer> start(std::chrono::milliseconds delay, std::function<void()> fire) override;

    // Sets the wall clock without firing anything (a clock stepped by the system).
    void setNow(qint64 milliseconds) { m_now = milliseconds; }
    void setNow(const QDateTime& time) { m_now = time.toMSecsSinceEpoch(); }

    // Moves time forward, firing every timer that falls due on the way.
    void advance(std::chrono::milliseconds by);
    void advanceTo(qint64 milliseconds);
    // Fires what is due now (delay 0 timers) without moving time.
    void runDue() { advance(std::chrono::milliseconds(0)); }

    int pendingTimers() const { return static_cast<int>(m_timers.size()); }
    // Due time of the earliest pending timer, or -1.
    qint64 nextDue() const;

private:
    class VirtualTimer;
    struct Key
    {
        qint64 due;
        quint64 sequence;
        bool operator<(const Key& other) const
        {
            return due != other.due ? due < other.due : sequence < other.sequence;
        }
    };

    void remove(const Key& key) { m_timers.erase(key); }

    qint64 m_now;
    quint64 m_sequence = 0;
    std::map<Key, std::function<void()>> m_timers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Delivers queued Qt events (posted resumptions, deleteLater) without moving virtual time.
void drainEvents();

} // namespace pelorin::test
