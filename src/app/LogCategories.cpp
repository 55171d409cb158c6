/*
 * Debug messages stay off unless a logging rule enables them.
 */
#include "app/LogCategories.h"

namespace pelorin {

Q_LOGGING_CATEGORY(lcApp, "pelorin.app", QtInfoMsg)

} // namespace pelorin
