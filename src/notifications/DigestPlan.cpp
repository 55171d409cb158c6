/*
 * Builds the digest line by walking the caller's project order, pairing each id with its dashboard
 * entry and its row in the quote, and joining the formatted figures. Name and currency come from
 * the dashboard, the figure from the quote.
 */
#include "notifications/DigestPlan.h"

#include "client/PelorinDisplayLabel.h"
#include "shared/MetricFormatter.h"

#include <QHash>

namespace pelorin {

std::optional<QString> DigestPlan::yesterdayLine(
    const QList<ProjectDashboard>& projects, const PortfolioSummary& quote, const QStringList& order,
    const std::function<std::optional<QString>(const QString&)>& preferredMetricKey, int limit, const QLocale& locale)
{
    // A project listed twice in the quote: its first row counts.
    QHash<QString, const PortfolioProject*> rows;
    // The map points into quote.projects, which outlives it, so the rows are not copied.
    for (const PortfolioProject& row : quote.projects) {
        if (!rows.contains(row.projectID)) {
            rows.insert(row.projectID, &row);
        }
    }

    QStringList pieces;
    for (const QString& projectID : order) {
        // Counts finished pieces, not visited ids: with a limit of 3 and no figure for the second
        // of five ids, the first, third and fourth are used. A limit of 0 gives no line.
        if (pieces.size() >= limit) {
            break;
        }
        const auto entry = std::find_if(projects.cbegin(), projects.cend(),
                                        [&](const ProjectDashboard& project) { return project.id() == projectID; });
        const PortfolioProject* row = rows.value(projectID);
        if (entry == projects.cend() || row == nullptr) {
            continue;
        }
        const ProjectDashboard quoted{entry->project, *row, {}, true};
        const std::optional<QString> preferred = preferredMetricKey ? preferredMetricKey(projectID) : std::nullopt;
        const std::optional<PortfolioMetric> metric = quoted.objectiveMetric(preferred);
        // The trend test also guards constLast below, which needs a non-empty list.
        if (!metric || metric->trend.isEmpty()) {
            continue;
        }
        pieces << entry->project.name + QLatin1Char(' ') +
                      MetricFormatter::format(metric->trend.constLast().value, metric->unit,
                                              entry->project.defaultCurrency, locale) +
                      QLatin1Char(' ') + pelorinDisplayLabel(metric->metricKey).toLower();
    }
    if (pieces.isEmpty()) {
        return std::nullopt;
    }
    return pieces.join(QStringLiteral(" · "));
}

} // namespace pelorin
