/*
 * Turns one project's live snapshot into the metrics, counts and alerts that the dashboard merges
 * in. Status texts are lowercased before they are compared, so their case in the data does not
 * matter. The counts come from the snapshot alone; the separately read events reach only the
 * metrics.
 */
#include "client/ProjectLiveData.h"

#include "client/PelorinProjectLiveSnapshot.h"

#include <algorithm>

namespace pelorin {

using namespace Qt::StringLiterals;

ProjectLiveData ProjectLiveData::assemble(const PelorinProjectLiveSnapshot& snapshot,
                                          const QList<PelorinMetricEvent>& metricEvents,
                                          const std::optional<QString>& preferredMetricKey)
{
    QList<PelorinAlert> openAlerts;
    for (const PelorinAlert& alert : snapshot.alerts) {
        // Alerts marked "Open", "resolved" and "OPEN" leave two here, and that list supplies both
        // the alerts and their count.
        if (alert.status.toLower() == u"open") {
            openAlerts.append(alert);
        }
    }
    const QList<PelorinMetricEvent> events = snapshot.metricEvents + metricEvents;

    const auto liveExperiments = std::ranges::count_if(
        snapshot.experiments, [](const PelorinExperimentSummary& e) { return e.rolloutState.toLower() == u"live"; });
    const auto connectedSources =
        std::ranges::count_if(snapshot.integrations, [](const PelorinIntegrationSummary& integration) {
            // An integration with a nonzero deleteAt is left out even while its status still says
            // connected.
            return integration.status.toLower() == u"connected" && integration.deleteAt == 0;
        });

    return {
        .metrics = PortfolioMetric::fallbacks(snapshot.metricSnapshots, events, preferredMetricKey),
        .counts =
            {
                .openAlerts = openAlerts.size(),
                .openOpportunities = 0,
                .pendingActions = snapshot.actionQueue.size(),
                .liveExperiments = liveExperiments,
                .connectedSources = connectedSources,
            },
        .alerts = openAlerts,
    };
}

} // namespace pelorin
