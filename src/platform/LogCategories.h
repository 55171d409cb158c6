#pragma once

#include <QLoggingCategory>

// What src/platform writes to the log, under "pelorin.platform".

namespace pelorin {

Q_DECLARE_LOGGING_CATEGORY(lcPlatform)

} // namespace pelorin
