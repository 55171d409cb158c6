/*
 * Defines the core category, enabled from info level up by default.
 */
#include "core/LogCategories.h"

namespace pelorin {

Q_LOGGING_CATEGORY(lcCore, "pelorin.core", QtInfoMsg)

} // namespace pelorin
