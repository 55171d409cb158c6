#pragma once

#include <QLoggingCategory>

// What src/popover writes to the log, under "pelorin.popover".

namespace pelorin {

Q_DECLARE_LOGGING_CATEGORY(lcPopover)

} // namespace pelorin
