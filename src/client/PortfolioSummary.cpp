/*
 * Reads a portfolio summary from JSON, tells which rows are not built yet, and lays live project
 * data over the rows. Merging works on copies, so the summary it starts from keeps its own
 * figures.
 */
#include "client/PortfolioSummary.h"

#include "client/MetricKey.h"
#include "client/ProjectLiveData.h"
#include "core/JsonReader.h"

#include <QSet>
#include <algorithm>

namespace pelorin {

using namespace Qt::StringLiterals;

PortfolioSummary PortfolioSummary::decode(const JsonReader& json)
{
    return {
        .schemaVersion = json.required<QString>(u"schema_version"_s),
        .asOf = json.required<qint64>(u"as_of"_s),
        .range = json.required<PortfolioRange>(u"range"_s),
        .projects = json.required<QList<PortfolioProject>>(u"projects"_s),
        .readModel = json.optional<PortfolioReadModelStatus>(u"read_model"_s),
    };
}

QStringList PortfolioSummary::pendingProjectIDs() const
{
    QStringList ids;
    for (const PortfolioProject& row : projects) {
        if (!row.readModel || row.readModel->stale) {
            ids.append(row.projectID);
        }
    }
    return ids;
}

PortfolioProject PortfolioSummary::mergedRow(const PortfolioProject& row, const ProjectLiveData& live)
{
    PortfolioProject merged = row;
    merged.metrics.clear();
    // Holds the keys of kept portfolio metrics only. Live metrics are not added to it, so they are
    // checked against the portfolio and not against each other.
    QSet<QString> keptKeys;
    for (const PortfolioMetric& metric : row.metrics) {
        // A portfolio figure without current data gives way, even when no live figure replaces it.
        if (metric.currentDataAvailable) {
            merged.metrics.append(metric);
            keptKeys.insert(metric.metricKey);
        }
    }
    for (const PortfolioMetric& metric : live.metrics) {
        if (!keptKeys.contains(metric.metricKey)) {
            merged.metrics.append(metric);
        }
    }

    std::optional<QString> primaryKey;
    if (row.primaryMetricKey) {
        // The row's primary key survives only if a merged metric has it in normalised form;
        // otherwise the first merged metric takes over.
        const QString wanted = MetricKey::normalised(*row.primaryMetricKey);
        if (std::ranges::any_of(merged.metrics, [&](const PortfolioMetric& m) { return m.metricKey == wanted; })) {
            primaryKey = wanted;
        }
    }
    if (!primaryKey && !merged.metrics.isEmpty()) {
        primaryKey = merged.metrics.constFirst().metricKey;
    }
    merged.primaryMetricKey = primaryKey;

    std::optional<qint64> newest;
    for (const PortfolioMetric& metric : merged.metrics) {
        // The first metric is compared with its own time, so no made-up start value can win.
        newest = std::max(newest.value_or(metric.updatedAt), metric.updatedAt);
    }
    // A row at 500 with metrics at 300 and 700 becomes 700. With neither a row time nor metrics
    // the result is 0, not absent.
    merged.freshnessAt = std::max(row.freshnessAt.value_or(0), newest.value_or(0));
    merged.counts = live.counts;
    return merged;
}

PortfolioSummary PortfolioSummary::applyingLiveData(const QHash<QString, ProjectLiveData>& liveData) const
{
    PortfolioSummary result = *this;
    if (liveData.isEmpty()) {
        return result;
    }
    for (PortfolioProject& row : result.projects) {
        // Live data for ids that have no row is ignored; no rows are added.
        const auto live = liveData.constFind(row.projectID);
        if (live != liveData.constEnd()) {
            row = mergedRow(row, *live);
        }
    }
    return result;
}

} // namespace pelorin
