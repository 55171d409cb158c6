#pragma once

#include <QString>

namespace pelorin {

class SystemLog;

// The one message handler of the process. Every Qt message (Qt's own, and the app's: each library
// that logs declares and defines one category in its <folder>/LogCategories.h, named
// "pelorin.<folder>") goes to one SystemLog: its type as the log's level, under its category's name,
// its text cleaned and capped (SystemLog::loggable). Which messages are written at all is up to the
// categories and the logging rules: the app's debug lines are off unless QT_LOGGING_RULES turns them
// on ("pelorin.*.debug=true"), info and above are on. Thread-safe.
namespace Logging {

// The longest message text that reaches the log; longer ones are cut with an ellipsis.
constexpr qsizetype maximumMessageLength = 2000;
// In the environment, "1" also mirrors every line to stderr as it went to the system log.
constexpr const char* mirrorVariable = "PELORIN_LOG_TO_STDERR";

// At start, once the application object exists: from now on messages go to the system log under
// `appID` (and to stderr when the environment asks for it).
void install(const QString& appID);

// Sends every message to `sink` from now on, or back to Qt's own output when null, and gives the sink
// before. Once it returns, nothing writes to the old sink any more. `sink` is not owned; it stays
// valid until routed away.
SystemLog* route(SystemLog* sink);

} // namespace Logging

} // namespace pelorin
