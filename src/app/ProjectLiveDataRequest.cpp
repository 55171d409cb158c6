/*
 * Works out which metric keys of a project still lack a current figure, and from that whether its
 * metric events need reading. The first step gathers keys from the preferences and the portfolio
 * row; the second compares the result with the keys found in the live snapshot. Both sides go
 * through MetricKey::normalised, so plain set lookups can match them.
 */
#include "app/ProjectLiveDataRequest.h"

#include "client/MetricKey.h"
#include "client/PelorinProject.h"
#include "client/PelorinProjectLiveSnapshot.h"
#include "client/PortfolioProject.h"

#include <QStringList>

namespace pelorin {

ProjectLiveDataRequest ProjectLiveDataRequest::make(const PelorinProject& project,
                                                    const std::optional<PortfolioProject>& portfolio,
                                                    const std::optional<QString>& ownerPreferredMetricKey)
{
    QSet<QString> covered;
    QStringList candidates;
    const std::optional<QString> projectPreferredMetricKey = project.preferredMetricKey();
    for (const auto& key : {ownerPreferredMetricKey, projectPreferredMetricKey}) {
        if (key) {
            candidates.append(*key);
        }
    }
    if (portfolio) {
        for (const auto& key : {portfolio->objectiveMetricKey, portfolio->primaryMetricKey}) {
            if (key) {
                candidates.append(*key);
            }
        }
        for (const PortfolioMetric& metric : portfolio->metrics) {
            if (metric.currentDataAvailable) {
                covered.insert(MetricKey::normalised(metric.metricKey));
            } else {
                candidates.append(metric.metricKey);
            }
        }
    }

    // Filtering waits until every metric has been seen, because a preferred key is collected
    // before it is known to be covered. With a preferred key a, and metrics a (current) and b (not
    // current), covered is {a}, the candidates are a and b, and only b stays.
    QSet<QString> uncovered;
    for (const QString& candidate : candidates) {
        const QString key = MetricKey::normalised(candidate);
        if (!key.isEmpty() && !covered.contains(key)) {
            uncovered.insert(key);
        }
    }

    return {
        .projectID = project.id,
        .preferredMetricKey = projectPreferredMetricKey,
        .uncoveredMetricKeys = uncovered,
        .hasCanonicalFigures = !covered.isEmpty(),
    };
}

bool ProjectLiveDataRequest::needsMetricEvents(const PelorinProjectLiveSnapshot& snapshot) const
{
    QSet<QString> snapshotKeys;
    for (const auto& metricSnapshot : snapshot.metricSnapshots) {
        const QString key = MetricKey::normalised(metricSnapshot.metricKey);
        if (!key.isEmpty()) {
            snapshotKeys.insert(key);
        }
    }
    // Without usable snapshot keys the uncovered set isn't consulted: one current portfolio metric
    // is enough to skip the events.
    if (snapshotKeys.isEmpty()) {
        return !hasCanonicalFigures;
    }
    for (const QString& key : uncoveredMetricKeys) {
        if (!snapshotKeys.contains(key)) {
            return true;
        }
    }
    return false;
}

} // namespace pelorin
