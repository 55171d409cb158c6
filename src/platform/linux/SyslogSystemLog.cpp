#include "core/BuildConfig.h"
#include "platform/SystemLog.h"

#include <syslog.h>

namespace pelorin {

namespace {
class SyslogSystemLog final : public SystemLog
{
public:
    SyslogSystemLog() { openlog(build::appID, LOG_PID, LOG_USER); }
    ~SyslogSystemLog() override { closelog(); }

    void write(Level level, const QString& category, const QString& message) override
    {
        const int priority = level == Level::Info ? LOG_INFO : level == Level::Default ? LOG_NOTICE : LOG_ERR;
        const QByteArray line = (QLatin1Char('[') + category + QStringLiteral("] ") + message).toUtf8();
        // The text is always an argument, never the format.
        syslog(priority, "%s", line.constData());
    }
};
} // namespace

SystemLog& SystemLog::system()
{
    static SyslogSystemLog log;
    return log;
}

} // namespace pelorin
