/*
 * Defines the platform's log category, which drops debug messages by default.
 */
#include "platform/LogCategories.h"

namespace pelorin {

Q_LOGGING_CATEGORY(lcPlatform, "pelorin.platform", QtInfoMsg)

} // namespace pelorin
