#pragma once

#include <QLoggingCategory>

// One logging category per source folder, named "pelorin.<folder>". Each is defined in its folder's
// layer, so code can only write under the categories of its own layer and the ones below it. Debug
// lines are off unless the logging rules turn them on (QT_LOGGING_RULES="pelorin.*.debug=true");
// info and above are on. Where the lines go is decided by the message handler (platform/Logging.h).

namespace pelorin {

Q_DECLARE_LOGGING_CATEGORY(lcCore)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcClient)
Q_DECLARE_LOGGING_CATEGORY(lcShared)
Q_DECLARE_LOGGING_CATEGORY(lcLive)
// The realtime link's lines, under the category name the link has always logged with.
Q_DECLARE_LOGGING_CATEGORY(lcRealtime)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcStatusItem)
Q_DECLARE_LOGGING_CATEGORY(lcPopover)
Q_DECLARE_LOGGING_CATEGORY(lcNotifications)
Q_DECLARE_LOGGING_CATEGORY(lcAskNimbra)
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)

} // namespace pelorin
