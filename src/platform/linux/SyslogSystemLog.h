#pragma once

#include "platform/SystemLog.h"

#include <QByteArray>

#include <functional>

namespace pelorin {

// The system log over syslog(3). What reaches the log goes through `writer` (syslog itself unless
// a test hands another), as a priority and one line of UTF-8.
class SyslogSystemLog final : public SystemLog
{
public:
    using Writer = std::function<void(int priority, const QByteArray& line)>;

    SyslogSystemLog();
    explicit SyslogSystemLog(Writer writer);
    ~SyslogSystemLog() override;

    void write(Level level, const QString& category, const QString& message) override;

private:
    Writer m_writer;
    bool m_opened = false;
};

} // namespace pelorin
