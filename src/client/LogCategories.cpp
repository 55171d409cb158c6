#include "core/LogCategories.h"

// The client layer's folders: src/client and src/shared.

namespace pelorin {

Q_LOGGING_CATEGORY(lcClient, "pelorin.client", QtInfoMsg)
Q_LOGGING_CATEGORY(lcShared, "pelorin.shared", QtInfoMsg)

} // namespace pelorin
