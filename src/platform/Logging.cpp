#include "platform/Logging.h"

#include "platform/SystemLog.h"

#include <mutex>
#include <utility>

namespace pelorin {

namespace {

// Guards the sink: a line is written whole, and a sink routed away is never written to again.
std::mutex sinkMutex;
SystemLog* currentSink = nullptr;
// Set while this thread writes a line: a message raised by the sink itself is dropped, not recursed.
thread_local bool writingLine = false;

SystemLog::Level levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return SystemLog::Level::Debug;
    case QtInfoMsg:
        return SystemLog::Level::Info;
    case QtWarningMsg:
        return SystemLog::Level::Default;
    case QtCriticalMsg:
    case QtFatalMsg:
        return SystemLog::Level::Error;
    }
    return SystemLog::Level::Error;
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (writingLine) {
        return;
    }
    writingLine = true;
    const QString category = QString::fromLatin1(context.category ? context.category : "default");
    const QString text = SystemLog::loggable(message, Logging::maximumMessageLength);
    {
        const std::lock_guard lock(sinkMutex);
        if (currentSink) {
            currentSink->write(levelOf(type), category, text);
        }
    }
    writingLine = false;
}

} // namespace

void Logging::install(const QString& appID)
{
    // Kept to the very end of the process: Qt may still report while static objects go away.
    static SystemLog* const system =
        SystemLog::createSystem(appID, qEnvironmentVariable(mirrorVariable) == QLatin1StringView("1")).release();
    route(system);
}

SystemLog* Logging::route(SystemLog* sink)
{
    const std::lock_guard lock(sinkMutex);
    SystemLog* before = std::exchange(currentSink, sink);
    qInstallMessageHandler(sink ? handle : nullptr);
    return before;
}

} // namespace pelorin
