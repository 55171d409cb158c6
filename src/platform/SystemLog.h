#pragma once

#include <QString>

namespace pelorin {

// The system log. Kept minimal: a few state changes and close reasons, never a secret.
class SystemLog
{
public:
    enum class Level
    {
        Info,
        Default,
        Error,
    };

    virtual ~SystemLog() = default;
    virtual void write(Level level, const QString& category, const QString& message) = 0;

    // The platform's log, under the app id.
    static SystemLog& system();

    // Outside text (a service's close reason, an error's message) as it may reach the log: control
    // and direction characters replaced, cut at `maximumLength` with an ellipsis.
    static QString loggable(const QString& text, qsizetype maximumLength);
};

} // namespace pelorin
