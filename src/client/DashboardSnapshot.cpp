/*
 * Joins the project list, portfolio rows, alerts and two id sets into one sorted snapshot.
 * assemble() filters and orders the projects, has entry() build each record and asks
 * awaitsReadModel() about it, so the snapshot's stale flag is the OR over its entries. Rows and
 * kept projects are held as pointers into the arguments until entry() copies what they point to.
 */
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
    // The positions refer to `kept`, not to `projects`: for kept names "b" and "A" the order is 1,
    // 0, so "A" is appended first.
    for (qsizetype index : order) {
        const PelorinProject& project = *kept.at(index);
        // A project without a row gets a null pointer here, and one without alerts an empty list.
        ProjectDashboard dashboard = entry(project, rows.value(project.id), alertsByProject.value(project.id),
                                           liveDataProjectIDs.contains(project.id));
        // Asked before the dashboard is moved into the list below, after which its contents are
        // gone.
        snapshot.readModelIsStale = snapshot.readModelIsStale || awaitsReadModel(dashboard);
        snapshot.projects.append(std::move(dashboard));
    }
    return snapshot;
}

ProjectDashboard DashboardSnapshot::entry(const PelorinProject& project, const PortfolioProject* row,
                                          QList<PelorinAlert> alerts, bool liveDataLoaded)
{
    ProjectDashboard dashboard{
        .project = project,
        .alerts = std::move(alerts),
        .liveDataLoaded = liveDataLoaded,
    };
    if (row) {
        dashboard.portfolio = *row;
    }
    return dashboard;
}

bool DashboardSnapshot::awaitsReadModel(const ProjectDashboard& entry)
{
    // The order of the tests guards the dereferences: the row is checked before its read model,
    // and that before its stale flag.
    return !entry.liveDataLoaded &&
           (!entry.portfolio || !entry.portfolio->readModel || entry.portfolio->readModel->stale);
}

} // namespace pelorin
