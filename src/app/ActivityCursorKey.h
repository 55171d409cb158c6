#pragma once

#include <QString>

namespace pelorin {

// Where the live store's activity cursor of a user on a deployment is stored:
// "live.activityCursor." + user id + "." + host of the base URL text (empty when it has none).
QString activityCursorKey(const QString& userID, const QString& baseURL);

} // namespace pelorin
