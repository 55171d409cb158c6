/*
 * Reads a metric's growth from JSON; both parts are optional, so either one may be absent alone.
 */
#include "client/PortfolioGrowth.h"

#include "core/JsonReader.h"

namespace pelorin {

using namespace Qt::StringLiterals;

PortfolioGrowth PortfolioGrowth::decode(const JsonReader& json)
{
    return {
        .change = json.optional<GrowthChange>(u"change"_s),
        .direction = json.optional<QString>(u"direction"_s),
    };
}

} // namespace pelorin
