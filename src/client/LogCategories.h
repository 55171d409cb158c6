#pragma once

#include <QLoggingCategory>

// What src/client writes to the log, under "pelorin.client".

namespace pelorin {

Q_DECLARE_LOGGING_CATEGORY(lcClient)

} // namespace pelorin
