#pragma once

#include <QCoroTask>
#include <QLoggingCategory>
#include <QString>

namespace pelorin {

// Lets `task` run on by itself (nobody awaits it). A failure other than Cancelled that escapes it
// is logged as critical under `category`, worded "<what> failed: " and as loggedFailure words it,
// instead of vanishing with the task. `category` must outlive the task (the folders' categories of
// <folder>/LogCategories.h do).
void runDetached(QCoro::Task<void> task, const QLoggingCategory& category, const QString& what);

} // namespace pelorin
