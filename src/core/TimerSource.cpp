/*
 * Implements the timer interface on QTimer. Each start() clamps the delay and returns a handle
 * that owns one single-shot QTimer; the callback then runs from the event loop, unless the handle
 * is cancelled or destroyed before.
 */
#include "core/TimerSource.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace pelorin {

namespace {
class QtTimer final : public Timer
{
public:
    QtTimer(std::chrono::milliseconds delay, std::function<void()> fire)
    {
        m_timer = new QTimer();
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [fire = std::move(fire)] { fire(); });
        m_timer->start(delay);
    }
    ~QtTimer() override { cancel(); }

    void cancel() override
    {
        if (m_timer) {
            m_timer->stop();
            // The timer may be cancelled from inside its own timeout handler.
            m_timer->deleteLater();
            // Cleared so that a second cancel(), such as the destructor's after an explicit one,
            // does nothing.
            m_timer = nullptr;
        }
    }

private:
    // Guarded, so it reads as null if the QTimer is deleted elsewhere.
    QPointer<QTimer> m_timer;
};

class QtTimerSource final : public TimerSource
{
public:
    std::unique_ptr<Timer> start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        return std::make_unique<QtTimer>(clamp(delay), std::move(fire));
    }
};
} // namespace

TimerSource& TimerSource::system()
{
    static QtTimerSource source;
    return source;
}

// For example, -5 ms becomes 0, and 30 days (2,592,000,000 ms) becomes 2,147,483,647 ms.
std::chrono::milliseconds TimerSource::clamp(std::chrono::milliseconds delay)
{
    if (delay.count() < 0) {
        return std::chrono::milliseconds(0);
    }
    return delay > maximumDelay ? maximumDelay : delay;
}

} // namespace pelorin
