#pragma once

#include "client/PelorinAlert.h"
#include "client/PelorinProject.h"
#include "client/PortfolioProject.h"

#include <QList>
#include <QString>
#include <optional>

namespace pelorin {

// One project of the dashboard; its identity is the project's id.
struct ProjectDashboard
{
    PelorinProject project;
    // The project's portfolio row with its live data merged in; absent when the portfolio has none.
    std::optional<PortfolioProject> portfolio;
    QList<PelorinAlert> alerts;
    bool liveDataLoaded = false;

    bool operator==(const ProjectDashboard&) const = default;

    const QString& id() const { return project.id; }

    // The row's primary metric (its key only trimmed, so matched case-sensitively), else the first
    // metric with current data, else the first metric.
    std::optional<PortfolioMetric> primaryMetric() const;

    // The metrics with current data, in the service's order, with the one to show first at the head:
    // the preferred key's metric when it has current data, else primaryMetric() (which may lack
    // current data). Empty when no metric has current data.
    QList<PortfolioMetric> displayMetrics(const std::optional<QString>& preferredMetricKey) const;

    // The metric of the row's objective key when it has current data, else the first display metric.
    std::optional<PortfolioMetric> objectiveMetric(const std::optional<QString>& preferredMetricKey) const;
};

} // namespace pelorin
