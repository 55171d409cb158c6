/*
 * Reads a metric's definition from JSON with the texts kept as sent; interpreting the direction
 * word is left to PortfolioMetric::desiredDirection().
 */
#include "client/PortfolioKPIDefinition.h"

#include "core/JsonReader.h"

namespace pelorin {

using namespace Qt::StringLiterals;

PortfolioKPIDefinition PortfolioKPIDefinition::decode(const JsonReader& json)
{
    return {
        .label = json.optional<QString>(u"label"_s),
        .direction = json.optional<QString>(u"direction"_s),
        .shape = json.optional<QString>(u"shape"_s),
    };
}

} // namespace pelorin
