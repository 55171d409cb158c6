/*
 * Suspends a coroutine until a timer or a cancel token ends the wait, whichever comes first. Both
 * paths meet in resumeOnce(), which notes the winner in the shared state; sleepFor() reads that
 * note after the co_await and throws if it was the token.
 */
#include "core/Sleep.h"

#include "core/Error.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>

namespace pelorin {

namespace {
struct SleepState
{
    std::coroutine_handle<> handle;
    std::unique_ptr<Timer> timer;
    CancelRegistration registration;
    bool resumed = false;
    bool cancelled = false;
};

// A timer can fire while a cancellation is already posted, and a handle must not be resumed twice
// for one suspension, so the second arrival is ignored.
void resumeOnce(const std::shared_ptr<SleepState>& state, bool cancelled)
{
    if (state->resumed) {
        return;
    }
    state->resumed = true;
    state->cancelled = cancelled;
    // Both sources are dropped before the resume, since the coroutine may run to its end inside
    // it. This can happen within the timer's own callback, so a Timer must bear being destroyed
    // there. The caller's shared pointer keeps the state alive meanwhile.
    state->timer.reset();
    state->registration.reset();
    state->handle.resume();
}

struct SleepAwaiter
{
    std::shared_ptr<SleepState> state;
    TimerSource& timers;
    std::chrono::milliseconds delay;
    CancelToken token;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        state->handle = handle;
        std::weak_ptr<SleepState> weak = state;
        state->timer = timers.start(delay, [weak] {
            if (auto s = weak.lock()) {
                resumeOnce(s, false);
            }
        });
        // Cancellation resumes on the next event-loop turn, never inside cancel() itself.
        state->registration = token.onCancel([weak] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak] {
                    if (auto s = weak.lock()) {
                        resumeOnce(s, true);
                    }
                },
                Qt::QueuedConnection);
        });
    }
    void await_resume() const noexcept {}
};
} // namespace

QCoro::Task<void> sleepFor(TimerSource& timers, std::chrono::milliseconds delay, CancelToken token)
{
    token.throwIfCancelled();
    // The state lives in this frame; the callbacks only hold it weakly.
    auto state = std::make_shared<SleepState>();
    // GCC 12 destroys a temporary awaiter twice: keep awaiters in named locals.
    SleepAwaiter awaiter{state, timers, delay, token};
    co_await awaiter;
    if (state->cancelled) {
        throw Cancelled();
    }
}

} // namespace pelorin
