/*
 * Reads a metric change from JSON. Only the state is required; the other values are optional, so a
 * figure that is not there stays distinct from a zero.
 */
#include "client/GrowthChange.h"

#include "core/JsonReader.h"

namespace pelorin {

using namespace Qt::StringLiterals;

GrowthChange GrowthChange::decode(const JsonReader& json)
{
    return {
        .state = json.required<QString>(u"state"_s),
        .shape = json.optional<QString>(u"shape"_s),
        .pct = json.optional<double>(u"pct"_s),
        .abs = json.optional<double>(u"abs"_s),
        .pp = json.optional<double>(u"pp"_s),
        .currentValue = json.optional<double>(u"current_value"_s),
        .previousValue = json.optional<double>(u"previous_value"_s),
        .reason = json.optional<QString>(u"reason"_s),
    };
}

} // namespace pelorin
