#include "platform/DetachedTask.h"

#include "core/Error.h"
#include "platform/SystemLog.h"

namespace pelorin {

namespace {

// An error's message may carry the service's text: it reaches the log cut and cleaned.
constexpr qsizetype maximumLoggedMessageLength = 200;

QCoro::Task<void> watch(QCoro::Task<void> task, const QLoggingCategory* category, QString what)
{
    QString failure;
    try {
        co_await task;
    } catch (const Cancelled&) {
        co_return;
    } catch (const std::exception& error) {
        failure = messageOf(error);
    } catch (...) {
        failure = QStringLiteral("an unknown exception");
    }
    if (!failure.isNull()) {
        qCCritical(*category, "%s failed: %s", qUtf8Printable(what),
                   qUtf8Printable(SystemLog::loggable(failure, maximumLoggedMessageLength)));
    }
}

} // namespace

void runDetached(QCoro::Task<void> task, const QLoggingCategory& category, const QString& what)
{
    watch(std::move(task), &category, what);
}

} // namespace pelorin
