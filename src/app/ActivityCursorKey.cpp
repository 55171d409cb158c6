/*
 * Builds one key per user and host; scheme, port and path play no part.
 */
#include "app/ActivityCursorKey.h"

#include <QUrl>

namespace pelorin {

QString activityCursorKey(const QString& userID, const QString& baseURL)
{
    return QStringLiteral("live.activityCursor.") + userID + QLatin1Char('.') + QUrl(baseURL).host();
}

} // namespace pelorin
