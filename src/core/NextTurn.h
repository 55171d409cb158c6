#pragma once

#include <coroutine>

namespace pelorin {

// Resumes `handle` from the main event loop on a later turn, never inside the current call, so a
// waiter never runs inside the code that woke it (a callback of a library, a cancel(), a signal).
void resumeOnNextTurn(std::coroutine_handle<> handle);

// Awaiting it suspends until the next turn of the event loop: a task started with no delay still
// runs asynchronously, never inside the call that started it. Bind it to a named local first.
struct NextTurn
{
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const { resumeOnNextTurn(handle); }
    void await_resume() const noexcept {}
};

} // namespace pelorin
