#include "live/LiveTrafficBatchRequest.h"

#include <QJsonArray>

namespace pelorin {

QJsonObject LiveTrafficBatchRequest::Item::toJson() const
{
    return QJsonObject{{QStringLiteral("project_id"), projectID}, {QStringLiteral("request"), request.toJson()}};
}

QJsonObject LiveTrafficBatchRequest::toJson() const
{
    QJsonArray items;
    for (const auto& item : requests) {
        items.append(item.toJson());
    }
    return QJsonObject{{QStringLiteral("requests"), items}};
}

} // namespace pelorin
