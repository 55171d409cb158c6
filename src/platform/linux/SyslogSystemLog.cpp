/*
 * Turns each message into a syslog priority and one UTF-8 line, then passes both to a writer
 * function. The writer is either the built-in one, which needs the log opened by its constructor,
 * or one supplied by the caller, which leaves syslog untouched.
 */
#include "platform/linux/SyslogSystemLog.h"

#include <cstdio>
#include <syslog.h>

namespace pelorin {

SyslogSystemLog::SyslogSystemLog(QByteArray identifier, bool mirrorToStandardError)
    : m_identifier(std::move(identifier)), m_writer([mirrorToStandardError](int priority, const QByteArray& line) {
          // The text is always an argument, never the format.
          syslog(priority, "%s", line.constData());
          if (mirrorToStandardError) {
              const QByteArray text = mirrored(priority, line);
              std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
              std::fflush(stderr);
          }
      })
{
    openlog(m_identifier.constData(), LOG_PID, LOG_USER);
}

SyslogSystemLog::SyslogSystemLog(Writer writer) : m_writer(std::move(writer)) {}

SyslogSystemLog::~SyslogSystemLog()
{
    // The identifier stays null when a writer was supplied; such an object never called openlog(),
    // so it must not close the log shared by the whole process.
    if (!m_identifier.isNull()) {
        closelog();
    }
}

void SyslogSystemLog::write(Level level, const QString& category, const QString& message)
{
    // A value outside the listed levels keeps this priority and is logged as an error.
    int priority = LOG_ERR;
    switch (level) {
    case Level::Debug:
        priority = LOG_DEBUG;
        break;
    case Level::Info:
        priority = LOG_INFO;
        break;
    case Level::Default:
        priority = LOG_NOTICE;
        break;
    case Level::Error:
        priority = LOG_ERR;
        break;
    }
    m_writer(priority, (QLatin1Char('[') + category + QStringLiteral("] ") + message).toUtf8());
}

QByteArray SyslogSystemLog::mirrored(int priority, const QByteArray& line)
{
    // Priority 5 (LOG_NOTICE) with "[net] up" gives "<5>[net] up" and a newline.
    return '<' + QByteArray::number(priority) + '>' + line + '\n';
}

std::unique_ptr<SystemLog> SystemLog::createSystem(const QString& appID, bool mirrorToStandardError)
{
    return std::make_unique<SyslogSystemLog>(appID.toUtf8(), mirrorToStandardError);
}

} // namespace pelorin
