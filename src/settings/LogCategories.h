#pragma once

#include <QLoggingCategory>

// What src/settings writes to the log, under "pelorin.settings".

namespace pelorin {

Q_DECLARE_LOGGING_CATEGORY(lcSettings)

} // namespace pelorin
