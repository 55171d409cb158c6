#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace pelorin::test {

// Runs the event loop until `done` holds or a real-time safety limit passes (for real network I/O
// on loopback; never a way to wait for virtual time). Returns whether `done` held.
bool waitUntil(const std::function<bool()>& done, int limitMilliseconds = 10000);

namespace detail {
// QCoro::waitFor never leaves its loop when the task fails after suspending; these catch the
// failure so the loop always ends and runTask can rethrow it.
inline QCoro::Task<void> settle(QCoro::Task<void> task, std::exception_ptr* failure)
{
    try {
        co_await task;
    } catch (...) {
        *failure = std::current_exception();
    }
}

template <class T> QCoro::Task<void> settle(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* failure)
{
    try {
        T value = co_await task;
        result->emplace(std::move(value));
    } catch (...) {
        *failure = std::current_exception();
    }
}
} // namespace detail

// Runs a task to completion in a nested event loop and gives its result (rethrowing its failure).
template <class T> T runTask(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::settle(std::move(task), &failure));
        if (failure) {
            std::rethrow_exception(failure);
        }
    } else {
        std::optional<T> result;
        QCoro::waitFor(detail::settle(std::move(task), &result, &failure));
        if (failure) {
            std::rethrow_exception(failure);
        }
        return std::move(*result);
    }
}

} // namespace pelorin::test
