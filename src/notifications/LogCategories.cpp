/*
 * Defines the log category; debug messages are off by default.
 */
#include "notifications/LogCategories.h"

namespace pelorin {

Q_LOGGING_CATEGORY(lcNotifications, "pelorin.notifications", QtInfoMsg)

} // namespace pelorin
