/*
 * Writes one sub-window as JSON; the two time fields are tested independently, so both appear if
 * both are set.
 */
#include "live/LiveTrafficSubwindowRequest.h"

namespace pelorin {

QJsonObject LiveTrafficSubwindowRequest::toJson() const
{
    QJsonObject object{{QStringLiteral("key"), key}};
    if (windowMillis) {
        object.insert(QStringLiteral("window_millis"), *windowMillis);
    }
    if (since) {
        object.insert(QStringLiteral("since"), *since);
    }
    return object;
}

} // namespace pelorin
