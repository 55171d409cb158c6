#include "platform/DetachedTask.h"

#include "core/Error.h"
#include "platform/SystemLog.h"

namespace pelorin {

namespace {

// An error's message may carry the service's text: it reaches the log cut and cleaned.
constexpr qsizetype maximumLoggedMessageLength = 200;

QCoro::Task<void> watch(QCoro::Task<void> task, SystemLog* log, QString category, QString what)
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
        log->write(SystemLog::Level::Error, category,
                   what + QStringLiteral(" failed: ") + SystemLog::loggable(failure, maximumLoggedMessageLength));
    }
}

} // namespace

void runDetached(QCoro::Task<void> task, SystemLog& log, const QString& category, const QString& what)
{
    watch(std::move(task), &log, category, what);
}

} // namespace pelorin
