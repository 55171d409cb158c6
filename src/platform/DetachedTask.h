#pragma once

#include <QCoroTask>
#include <QString>

namespace pelorin {

class SystemLog;

// Lets `task` run on by itself (nobody awaits it). A failure other than Cancelled that escapes it
// is written to `log` as an error under `category`, worded "<what> failed: <message>", instead of
// vanishing with the task. `log` must outlive the task.
void runDetached(QCoro::Task<void> task, SystemLog& log, const QString& category, const QString& what);

} // namespace pelorin
