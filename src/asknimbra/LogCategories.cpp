/*
 * Defines the module's logging category, which by default drops debug messages.
 */
#include "asknimbra/LogCategories.h"

namespace pelorin {

Q_LOGGING_CATEGORY(lcAskNimbra, "pelorin.asknimbra", QtInfoMsg)

} // namespace pelorin
