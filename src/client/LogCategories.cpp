/*
 * Info is the default threshold, so debug lines appear only once enabled.
 */
#include "client/LogCategories.h"

namespace pelorin {

Q_LOGGING_CATEGORY(lcClient, "pelorin.client", QtInfoMsg)

} // namespace pelorin
