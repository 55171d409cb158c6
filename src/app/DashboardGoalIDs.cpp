/*
 * Walks the snapshot's projects once, skips those without a usable primary conversion and collects
 * the goal ids of the rest.
 */
#include "app/DashboardGoalIDs.h"

#include "client/PortfolioPrimaryConversion.h"

namespace pelorin {

QMap<QString, QString> dashboardGoalIDs(const std::optional<DashboardSnapshot>& snapshot)
{
    QMap<QString, QString> goals;
    if (!snapshot) {
        return goals;
    }
    for (const ProjectDashboard& project : snapshot->projects) {
        if (!project.portfolio || !project.portfolio->primaryConversion) {
            continue;
        }
        const PortfolioPrimaryConversion& conversion = *project.portfolio->primaryConversion;
        // An absent key or id is treated like an empty one, which also makes the dereference of
        // goalID below valid.
        if (conversion.status == QLatin1String("not_selected") || conversion.metricKey.value_or(QString()).isEmpty() ||
            conversion.goalID.value_or(QString()).isEmpty()) {
            continue;
        }
        // insert() would overwrite, so the check keeps the earlier entry.
        if (!goals.contains(project.id())) {
            goals.insert(project.id(), *conversion.goalID);
        }
    }
    return goals;
}

} // namespace pelorin
