#pragma once

#include "live/LiveTrafficRequest.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace pelorin {

// The body of one live-traffic batch: one item per project, all carrying the same request.
struct LiveTrafficBatchRequest
{
    struct Item
    {
        QString projectID;
        LiveTrafficRequest request;

        bool operator==(const Item&) const = default;
        QJsonObject toJson() const;
    };

    QList<Item> requests;

    bool operator==(const LiveTrafficBatchRequest&) const = default;
    QJsonObject toJson() const;
};

} // namespace pelorin
