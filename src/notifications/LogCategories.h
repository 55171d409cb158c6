#pragma once

#include <QLoggingCategory>

// What src/notifications writes to the log, under "pelorin.notifications".

namespace pelorin {

Q_DECLARE_LOGGING_CATEGORY(lcNotifications)

} // namespace pelorin
