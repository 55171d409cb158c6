/*
 * Builds a project's counts from one JSON object. Each count is read through required() and set
 * explicitly, so the zero defaults in the header play no part here.
 */
#include "client/PortfolioCounts.h"

#include "core/JsonReader.h"

namespace pelorin {

using namespace Qt::StringLiterals;

PortfolioCounts PortfolioCounts::decode(const JsonReader& json)
{
    return {
        .openAlerts = json.required<qint64>(u"open_alerts"_s),
        .openOpportunities = json.required<qint64>(u"open_opportunities"_s),
        .pendingActions = json.required<qint64>(u"pending_actions"_s),
        .liveExperiments = json.required<qint64>(u"live_experiments"_s),
        .connectedSources = json.required<qint64>(u"connected_sources"_s),
    };
}

} // namespace pelorin
