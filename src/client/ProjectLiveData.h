#pragma once

#include "client/PelorinAlert.h"
#include "client/PortfolioCounts.h"
#include "client/PortfolioMetric.h"

#include <QList>
#include <QString>
#include <optional>

namespace pelorin {

struct PelorinMetricEvent;
struct PelorinProjectLiveSnapshot;

// What one project's live read adds to the portfolio: fallback metrics, counts and open alerts.
struct ProjectLiveData
{
    QList<PortfolioMetric> metrics;
    PortfolioCounts counts;
    QList<PelorinAlert> alerts;

    bool operator==(const ProjectLiveData&) const = default;

    // metricEvents are those read apart from the snapshot; they follow the snapshot's own events.
    static ProjectLiveData assemble(const PelorinProjectLiveSnapshot& snapshot,
                                    const QList<PelorinMetricEvent>& metricEvents,
                                    const std::optional<QString>& preferredMetricKey);
};

} // namespace pelorin
