/*
 * Defines both categories with info as their default threshold, which leaves debug messages off.
 */
#include "live/LogCategories.h"

namespace pelorin {

Q_LOGGING_CATEGORY(lcLive, "pelorin.live", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRealtime, "pelorin.live.realtime", QtInfoMsg)

} // namespace pelorin
