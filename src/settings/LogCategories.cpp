/*
 * Defines the settings log category; its debug messages are off by default.
 */
#include "settings/LogCategories.h"

namespace pelorin {

Q_LOGGING_CATEGORY(lcSettings, "pelorin.settings", QtInfoMsg)

} // namespace pelorin
