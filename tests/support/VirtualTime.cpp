/*
 * Keeps pending callbacks in a map ordered by due time and fires them while a test advances the
 * clock. Starting a timer adds an entry and returns a handle that removes it when cancelled or
 * destroyed, so a caller must keep the handle for the timer to fire.
 */
#include "support/VirtualTime.h"

#include <QCoreApplication>

namespace pelorin::test {

class VirtualTime::VirtualTimer final : public Timer
{
public:
    VirtualTimer(VirtualTime* owner, Key key) : m_owner(owner), m_key(key), m_alive(owner->m_alive) {}
    ~VirtualTimer() override { cancel(); }
    void cancel() override
    {
        // The weak pointer expires with the clock, so a handle that outlives it leaves the owner
        // alone.
        if (m_owner && !m_alive.expired()) {
            m_owner->remove(m_key);
        }
        m_owner = nullptr;
    }

private:
    VirtualTime* m_owner;
    Key m_key;
    std::weak_ptr<bool> m_alive;
};

VirtualTime::VirtualTime(qint64 startMilliseconds) : m_now(startMilliseconds) {}

VirtualTime::~VirtualTime() = default;

std::unique_ptr<Timer> VirtualTime::start(std::chrono::milliseconds delay, std::function<void()> fire)
{
    // The sequence number keeps equal due times apart: two 50 ms timers started at 1000 get {1050,
    // 0} and {1050, 1} and fire in that order.
    const Key key{m_now + TimerSource::clamp(delay).count(), m_sequence++};
    m_timers.emplace(key, std::move(fire));
    return std::make_unique<VirtualTimer>(this, key);
}

void VirtualTime::advance(std::chrono::milliseconds by)
{
    advanceTo(m_now + by.count());
}

void VirtualTime::advanceTo(qint64 target)
{
    drainEvents();
    while (!m_timers.empty() && m_timers.begin()->first.due <= target) {
        // Taken out before the call, so the callback can start timers or cancel its own without
        // disturbing the running function.
        auto node = m_timers.extract(m_timers.begin());
        // An overdue timer, left behind by setNow, fires without turning the clock back.
        if (node.key().due > m_now) {
            m_now = node.key().due;
        }
        node.mapped()();
        drainEvents();
    }
    if (target > m_now) {
        m_now = target;
    }
    drainEvents();
}

qint64 VirtualTime::nextDue() const
{
    return m_timers.empty() ? -1 : m_timers.begin()->first.due;
}

void drainEvents()
{
    // A few passes: a delivered event may post another (a cancel that resumes a coroutine that aborts a reply).
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace pelorin::test
