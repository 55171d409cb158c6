#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QCoroTask>

#include <functional>

namespace pelorin::test {

// Runs the event loop until `done` holds or a real-time safety limit passes (for real network I/O
// on loopback; never a way to wait for virtual time). Returns whether `done` held.
bool waitUntil(const std::function<bool()>& done, int limitMilliseconds = 10000);

// Runs a task to completion in a nested event loop and gives its result (rethrowing its failure).
template<class T>
T runTask(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace pelorin::test
