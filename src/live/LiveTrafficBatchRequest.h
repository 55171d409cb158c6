#pragma once

#include "live/LiveTrafficRequest.h"

#include <QByteArray>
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
    // The compact JSON text of toJson(), written without building it: the items of a batch share
    // one request, which is written once and copied into each item. The live read sends this body
    // every minute.
    QByteArray encodedJson() const;
};

} // namespace pelorin
