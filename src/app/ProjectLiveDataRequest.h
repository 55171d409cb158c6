#pragma once

#include <QSet>
#include <QString>
#include <optional>

namespace pelorin {

struct PelorinProject;
struct PelorinProjectLiveSnapshot;
struct PortfolioProject;

// What to read for one project's live data, and which metric keys still lack a figure. Metric keys
// here are normalised (MetricKey::normalised).
struct ProjectLiveDataRequest
{
    QString projectID;
    // The project's own preferred metric key, handed to the assembly of its live data.
    std::optional<QString> preferredMetricKey;
    // Keys the project needs a figure for whose portfolio metric has no current data.
    QSet<QString> uncoveredMetricKeys;
    // The project's portfolio row has at least one metric with current data.
    bool hasCanonicalFigures = false;

    bool operator==(const ProjectLiveDataRequest&) const = default;

    // `portfolio` is the project's row of the portfolio summary, if it has one; `ownerPreferredMetricKey`
    // is the metric the user chose for the project, which only counts towards the uncovered keys.
    static ProjectLiveDataRequest make(const PelorinProject& project, const std::optional<PortfolioProject>& portfolio,
                                       const std::optional<QString>& ownerPreferredMetricKey);

    // Whether the metric events must be read as well, given the project's live snapshot.
    bool needsMetricEvents(const PelorinProjectLiveSnapshot& snapshot) const;
};

} // namespace pelorin
