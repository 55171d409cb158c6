#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace pelorin {

// One pending single-shot timer. Destroying it cancels it.
class Timer
{
public:
    virtual ~Timer() = default;
    virtual void cancel() = 0;
};

// Starts single-shot timers. Every sleep, watchdog, ticker and back-off goes through one, so tests
// can run them in virtual time.
class TimerSource
{
public:
    virtual ~TimerSource() = default;

    // Calls `fire` once after `delay` on the main thread, unless the returned timer is cancelled or
    // destroyed first. A negative delay counts as zero.
    [[nodiscard]] virtual std::unique_ptr<Timer> start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;

    // Qt's timers run on the main thread's event loop; delays are clamped to what a QTimer can hold.
    static TimerSource& system();

    // The longest delay a QTimer holds (about 24.8 days).
    static constexpr std::chrono::milliseconds maximumDelay{2147483647};
    static std::chrono::milliseconds clamp(std::chrono::milliseconds delay);
};

} // namespace pelorin
