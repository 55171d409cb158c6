#pragma once

#include <QLoggingCategory>

// What src/asknimbra writes to the log, under "pelorin.asknimbra".

namespace pelorin {

Q_DECLARE_LOGGING_CATEGORY(lcAskNimbra)

} // namespace pelorin
