#include "platform/linux/SyslogSystemLog.h"

#include "core/BuildConfig.h"

#include <syslog.h>

namespace pelorin {

SyslogSystemLog::SyslogSystemLog()
    : m_writer([](int priority, const QByteArray& line) {
          // The text is always an argument, never the format.
          syslog(priority, "%s", line.constData());
      }),
      m_opened(true)
{
    openlog(build::appID, LOG_PID, LOG_USER);
}

SyslogSystemLog::SyslogSystemLog(Writer writer) : m_writer(std::move(writer)) {}

SyslogSystemLog::~SyslogSystemLog()
{
    if (m_opened) {
        closelog();
    }
}

void SyslogSystemLog::write(Level level, const QString& category, const QString& message)
{
    const int priority = level == Level::Info ? LOG_INFO : level == Level::Default ? LOG_NOTICE : LOG_ERR;
    m_writer(priority, (QLatin1Char('[') + category + QStringLiteral("] ") + message).toUtf8());
}

SystemLog& SystemLog::system()
{
    static SyslogSystemLog log;
    return log;
}

} // namespace pelorin
