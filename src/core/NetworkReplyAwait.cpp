/*
 * Suspends a coroutine until a network reply finishes, turning cancellation into an abort of the
 * reply and a Cancelled exception. Network errors are not thrown here; the caller reads them from
 * the reply.
 */
#include "core/NetworkReplyAwait.h"

#include "core/Error.h"

#include <QPointer>
#include <coroutine>

namespace pelorin {

namespace {
struct FinishedAwaiter
{
    QNetworkReply* reply;

    // A finished reply will not emit the signal again, so suspending on it would wait forever.
    bool await_ready() const noexcept { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(reply, &QNetworkReply::finished, reply, [handle, connection] {
            QObject::disconnect(*connection);
            handle.resume();
        });
    }
    void await_resume() const noexcept {}
};
} // namespace

QCoro::Task<void> awaitReply(QNetworkReply* reply, CancelToken token)
{
    QPointer<QNetworkReply> guard(reply);
    CancelRegistration registration = token.onCancel([guard] {
        if (!guard) {
            return;
        }
        QMetaObject::invokeMethod(
            guard.data(),
            [guard] {
                // Checked again because the reply may finish or be deleted before the queued call
                // runs.
                if (guard && !guard->isFinished()) {
                    guard->abort();
                }
            },
            Qt::QueuedConnection);
    });
    if (token.isCancelled()) {
        throw Cancelled();
    }
    FinishedAwaiter awaiter{reply};
    co_await awaiter;
    registration.reset();
    // An aborted reply also emits finished and resumes normally; this check tells cancellation
    // from completion.
    if (token.isCancelled()) {
        throw Cancelled();
    }
}

} // namespace pelorin
