/*
 * Reads a row's build state from JSON; of its two values, PortfolioSummary::pendingProjectIDs()
 * looks only at the stale flag.
 */
#include "client/PortfolioProjectReadModelStatus.h"

#include "core/JsonReader.h"

namespace pelorin {

using namespace Qt::StringLiterals;

PortfolioProjectReadModelStatus PortfolioProjectReadModelStatus::decode(const JsonReader& json)
{
    return {
        .stale = json.required<bool>(u"stale"_s),
        .builtAt = json.required<qint64>(u"built_at"_s),
    };
}

} // namespace pelorin
