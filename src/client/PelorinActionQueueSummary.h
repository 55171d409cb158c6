#pragma once

#include "core/JsonReader.h"

namespace pelorin {

// One entry of a project's action queue. Only the number of entries matters, so an entry reads
// nothing of its JSON value and any two entries are equal.
struct PelorinActionQueueSummary
{
    bool operator==(const PelorinActionQueueSummary&) const = default;
};

// Any value is an entry, null included: a list of entries only has to be an array.
template <> struct JsonDecode<PelorinActionQueueSummary>
{
    static PelorinActionQueueSummary decode(const QJsonValue&, const QString&) { return {}; }
};

template <> struct JsonDecode<QList<PelorinActionQueueSummary>>
{
    static QList<PelorinActionQueueSummary> decode(const QJsonValue& value, const QString& path)
    {
        return QList<PelorinActionQueueSummary>(JsonDecode<QJsonArray>::decode(value, path).size());
    }
};

} // namespace pelorin
