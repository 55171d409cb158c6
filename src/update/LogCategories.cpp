/*
 * Defines the update log category, with debug messages off by default.
 */
#include "update/LogCategories.h"

namespace pelorin {

Q_LOGGING_CATEGORY(lcUpdate, "pelorin.update", QtInfoMsg)

} // namespace pelorin
