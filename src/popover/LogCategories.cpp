/*
 * Defines the popover's logging category, with debug messages off by default.
 */
#include "popover/LogCategories.h"

namespace pelorin {

Q_LOGGING_CATEGORY(lcPopover, "pelorin.popover", QtInfoMsg)

} // namespace pelorin
