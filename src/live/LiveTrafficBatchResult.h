#pragma once

#include "core/JsonReader.h"
#include "live/LiveTrafficResult.h"

#include <QMap>
#include <QString>

namespace pelorin {

// The answer of a live-traffic batch: results and per-project error texts, both keyed by project id.
// An answer without "errors" decodes with an empty map.
struct LiveTrafficBatchResult
{
    QMap<QString, LiveTrafficResult> results;
    QMap<QString, QString> errors;

    bool operator==(const LiveTrafficBatchResult&) const = default;

    static LiveTrafficBatchResult decode(const JsonReader& json);
};

} // namespace pelorin
