#include "core/LogCategories.h"

// The app layer's folders: src/app and the feature folders built with it.

namespace pelorin {

Q_LOGGING_CATEGORY(lcApp, "pelorin.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStatusItem, "pelorin.statusitem", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPopover, "pelorin.popover", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNotifications, "pelorin.notifications", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAskNimbra, "pelorin.asknimbra", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdate, "pelorin.update", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "pelorin.settings", QtInfoMsg)

} // namespace pelorin
