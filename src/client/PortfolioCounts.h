#pragma once

#include <QtGlobal>

namespace pelorin {

class JsonReader;

// The five counts of one project, from the portfolio or worked out from its live snapshot.
struct PortfolioCounts
{
    qint64 openAlerts = 0;
    qint64 openOpportunities = 0;
    qint64 pendingActions = 0;
    qint64 liveExperiments = 0;
    qint64 connectedSources = 0;

    bool operator==(const PortfolioCounts&) const = default;

    static PortfolioCounts decode(const JsonReader& json);
};

} // namespace pelorin
