/*
 * Reads the build state of the whole portfolio from JSON; the state of single projects is held by
 * each row instead.
 */
#include "client/PortfolioReadModelStatus.h"

#include "core/JsonReader.h"

namespace pelorin {

using namespace Qt::StringLiterals;

PortfolioReadModelStatus PortfolioReadModelStatus::decode(const JsonReader& json)
{
    return {
        .hitCount = json.required<qint64>(u"hit_count"_s),
        .missCount = json.required<qint64>(u"miss_count"_s),
        .stale = json.required<bool>(u"stale"_s),
    };
}

} // namespace pelorin
