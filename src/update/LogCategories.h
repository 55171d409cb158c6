#pragma once

#include <QLoggingCategory>

// What src/update writes to the log, under "pelorin.update".

namespace pelorin {

Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

} // namespace pelorin
