/*
 * Runs a task nobody awaits by wrapping it in a coroutine that does await it and logs its failure.
 */
#include "platform/DetachedTask.h"

#include "core/Error.h"

namespace pelorin {

namespace {

// The task and the text are taken by value, so they live in the coroutine's frame after
// runDetached() has returned.
QCoro::Task<void> watch(QCoro::Task<void> task, const QLoggingCategory* category, QString what)
{
    std::exception_ptr failure;
    try {
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !isCancellation(failure)) {
        qCCritical(*category, "%s failed: %s", qUtf8Printable(what), qUtf8Printable(loggedFailure(failure)));
    }
}

} // namespace

void runDetached(QCoro::Task<void> task, const QLoggingCategory& category, const QString& what)
{
    watch(std::move(task), &category, what);
}

} // namespace pelorin
