/*
 * Decodes a batch answer; the two maps are passed by position, so they must follow the declaration
 * order of the fields.
 */
#include "live/LiveTrafficBatchResult.h"

namespace pelorin {

LiveTrafficBatchResult LiveTrafficBatchResult::decode(const JsonReader& json)
{
    return LiveTrafficBatchResult{
        json.required<QMap<QString, LiveTrafficResult>>(QStringLiteral("results")),
        json.optional<QMap<QString, QString>>(QStringLiteral("errors")).value_or(QMap<QString, QString>{}),
    };
}

} // namespace pelorin
