#pragma once

#include "platform/SystemLog.h"

#include <QByteArray>
#include <functional>

namespace pelorin {

// The system log over syslog(3), under an identifier (the app id). What reaches the log goes through
// the writer as a priority and one line of UTF-8, "[category] message": to syslog (and stderr when
// mirrored), or to a test's writer.
class SyslogSystemLog final : public SystemLog
{
public:
    using Writer = std::function<void(int priority, const QByteArray& line)>;

    SyslogSystemLog(QByteArray identifier, bool mirrorToStandardError);
    explicit SyslogSystemLog(Writer writer);
    ~SyslogSystemLog() override;

    void write(Level level, const QString& category, const QString& message) override;

    // A line as the mirror writes it to stderr: behind its priority ("<5>"), as journald reads it there.
    static QByteArray mirrored(int priority, const QByteArray& line);

private:
    // syslog keeps a pointer to the identifier until closelog().
    QByteArray m_identifier;
    Writer m_writer;
};

} // namespace pelorin
