#include "client/DashboardSnapshot.h"

#include "client/NameOrder.h"
#include "client/PortfolioSummary.h"

namespace pelorin {

DashboardSnapshot DashboardSnapshot::assemble(const QList<PelorinProject>& projects, const PortfolioSummary& portfolio,
                                              const QHash<QString, QList<PelorinAlert>>& alertsByProject,
                                              const QSet<QString>& includedProjectIDs,
                                              const QSet<QString>& liveDataProjectIDs, const QLocale& locale)
{
    // The first row of an id wins when the portfolio repeats it.
    QHash<QString, const PortfolioProject*> rows;
    rows.reserve(portfolio.projects.size());
    for (const PortfolioProject& row : portfolio.projects) {
        if (!rows.contains(row.projectID)) {
            rows.insert(row.projectID, &row);
        }
    }

    QList<const PelorinProject*> kept;
    for (const PelorinProject& project : projects) {
        if (includedProjectIDs.contains(project.id)) {
            kept.append(&project);
        }
    }

    QStringList names;
    names.reserve(kept.size());
    for (const PelorinProject* project : kept) {
        names.append(project->name);
    }
    const QList<qsizetype> order = NameOrder::order(names, locale);

    DashboardSnapshot snapshot;
    snapshot.rangeKey = portfolio.range.key;
    snapshot.asOf = QDateTime::fromMSecsSinceEpoch(portfolio.asOf, Qt::UTC);
    snapshot.projects.reserve(kept.size());
    for (qsizetype index : order) {
        const PelorinProject& project = *kept.at(index);
        ProjectDashboard dashboard{
            .project = project,
            .alerts = alertsByProject.value(project.id),
            .liveDataLoaded = liveDataProjectIDs.contains(project.id),
        };
        if (const PortfolioProject* row = rows.value(project.id)) {
            dashboard.portfolio = *row;
        }
        // Live data stands in for the read model, so only projects without it can be stale.
        if (!dashboard.liveDataLoaded &&
            (!dashboard.portfolio || !dashboard.portfolio->readModel || dashboard.portfolio->readModel->stale)) {
            snapshot.readModelIsStale = true;
        }
        snapshot.projects.append(std::move(dashboard));
    }
    return snapshot;
}

} // namespace pelorin
