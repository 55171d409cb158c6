#pragma once

#include "client/PelorinAlert.h"
#include "client/PelorinProject.h"
#include "client/ProjectDashboard.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>

namespace pelorin {

struct PortfolioSummary;

// The assembled dashboard of the included projects.
struct DashboardSnapshot
{
    // Sorted by name in the user's locale, ignoring case; equal names keep the service's order.
    QList<ProjectDashboard> projects;
    QString rangeKey;
    // The portfolio's as-of time (UTC).
    QDateTime asOf;
    // Some project without live data has no settled portfolio row yet.
    bool readModelIsStale = false;

    bool operator==(const DashboardSnapshot&) const = default;

    // `portfolio` already has the live data merged in; `liveDataProjectIDs` are the projects whose
    // live data is known. The locale is the user's unless a caller pins one.
    static DashboardSnapshot assemble(const QList<PelorinProject>& projects, const PortfolioSummary& portfolio,
                                      const QHash<QString, QList<PelorinAlert>>& alertsByProject,
                                      const QSet<QString>& includedProjectIDs, const QSet<QString>& liveDataProjectIDs,
                                      const QLocale& locale = QLocale());

    // One project's entry, as assemble() makes it: `row` is the project's portfolio row with its
    // live data merged in (null when the portfolio has none).
    static ProjectDashboard entry(const PelorinProject& project, const PortfolioProject* row,
                                  QList<PelorinAlert> alerts, bool liveDataLoaded);
    // Whether the entry makes the snapshot's read model stale: live data stands in for the read
    // model, so only an entry without it can, when its row is missing or not built.
    static bool awaitsReadModel(const ProjectDashboard& entry);
};

} // namespace pelorin
