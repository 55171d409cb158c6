#pragma once

#include <QString>
#include <memory>

namespace pelorin {

// Where the message handler (platform/Logging.h) writes: the system log, or a test's capture. The
// code itself never writes here; it logs through its folder's category (<folder>/LogCategories.h).
class SystemLog
{
public:
    // The levels of the system log. Qt's warning is the log's default level (worth noting, not an
    // error), Qt's critical and fatal are errors.
    enum class Level
    {
        Debug,
        Info,
        Default,
        Error,
    };

    virtual ~SystemLog() = default;
    // One line, already cleaned (see loggable()); `category` is the logging category's name.
    virtual void write(Level level, const QString& category, const QString& message) = 0;

    // The platform's log under `appID`; with `mirrorToStandardError`, every line also goes to stderr
    // as it went to the log.
    static std::unique_ptr<SystemLog> createSystem(const QString& appID, bool mirrorToStandardError);

    // Outside text (a service's close reason, an error's message) as it may reach the log: control
    // and direction characters replaced, cut at `maximumLength` with an ellipsis.
    static QString loggable(const QString& text, qsizetype maximumLength);
};

} // namespace pelorin
