#pragma once

#include <QLoggingCategory>

// What src/live writes to the log, under "pelorin.live".

namespace pelorin {

Q_DECLARE_LOGGING_CATEGORY(lcLive)
// The realtime link's lines, under the category name the link has always logged with.
Q_DECLARE_LOGGING_CATEGORY(lcRealtime)

} // namespace pelorin
