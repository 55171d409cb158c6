#pragma once

#include <QLoggingCategory>

// What src/app writes to the log, under "pelorin.app".

namespace pelorin {

Q_DECLARE_LOGGING_CATEGORY(lcApp)

} // namespace pelorin
