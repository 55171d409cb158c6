/*
 * Reads a project's primary conversion from JSON. Only the status is required, so a conversion
 * without goal, name or metric key can still be represented.
 */
#include "client/PortfolioPrimaryConversion.h"

#include "core/JsonReader.h"

namespace pelorin {

using namespace Qt::StringLiterals;

PortfolioPrimaryConversion PortfolioPrimaryConversion::decode(const JsonReader& json)
{
    return {
        .status = json.required<QString>(u"status"_s),
        .goalID = json.optional<QString>(u"goal_id"_s),
        .name = json.optional<QString>(u"name"_s),
        .metricKey = json.optional<QString>(u"metric_key"_s),
    };
}

} // namespace pelorin
