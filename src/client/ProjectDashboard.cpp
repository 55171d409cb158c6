/*
 * Chooses which of a project's portfolio metrics to show and in what order. displayMetrics() falls
 * back to primaryMetric() for its lead, and objectiveMetric() falls back to the first of
 * displayMetrics(). Without a portfolio row all three return nothing.
 */
#include "client/ProjectDashboard.h"

#include "client/MetricKey.h"

#include <algorithm>

namespace pelorin {

namespace {

// Returns a copy of the first match, so the result does not depend on the list staying alive.
std::optional<PortfolioMetric> firstWhere(const QList<PortfolioMetric>& metrics, auto&& predicate)
{
    const auto found = std::ranges::find_if(metrics, predicate);
    return found == metrics.end() ? std::nullopt : std::optional(*found);
}

} // namespace

// Tries the row's primary key, then the first metric with current data, then simply the first
// metric. A match on the key is taken even without current data.
std::optional<PortfolioMetric> ProjectDashboard::primaryMetric() const
{
    if (!portfolio) {
        return std::nullopt;
    }
    const QList<PortfolioMetric>& metrics = portfolio->metrics;
    if (portfolio->primaryMetricKey) {
        const QString key = portfolio->primaryMetricKey->trimmed();
        if (!key.isEmpty()) {
            if (auto metric = firstWhere(metrics, [&](const PortfolioMetric& m) { return m.metricKey == key; })) {
                return metric;
            }
        }
    }
    if (auto metric = firstWhere(metrics, [](const PortfolioMetric& m) { return m.currentDataAvailable; })) {
        return metric;
    }
    return metrics.isEmpty() ? std::nullopt : std::optional(metrics.constFirst());
}

QList<PortfolioMetric> ProjectDashboard::displayMetrics(const std::optional<QString>& preferredMetricKey) const
{
    if (!portfolio) {
        return {};
    }
    QList<PortfolioMetric> current;
    for (const PortfolioMetric& metric : portfolio->metrics) {
        if (metric.currentDataAvailable) {
            current.append(metric);
        }
    }
    if (current.isEmpty()) {
        return {};
    }
    std::optional<PortfolioMetric> lead;
    if (preferredMetricKey) {
        const QString key = MetricKey::normalised(*preferredMetricKey);
        // Searches the current metrics only, so a preferred metric without current data gives way
        // to the primary one.
        lead = firstWhere(current, [&](const PortfolioMetric& m) { return m.metricKey == key; });
    }
    if (!lead) {
        lead = primaryMetric();
    }
    // There are current metrics, so the row has a primary metric.
    const QString leadID = lead->id();
    QList<PortfolioMetric> result;
    // The extra place is for a lead that is not among the current metrics, which can happen when
    // the primary key names one without current data.
    result.reserve(current.size() + 1);
    result.append(*lead);
    for (const PortfolioMetric& metric : current) {
        // Compared by id and not by key, so the same key from another source keeps its place in
        // the list.
        if (metric.id() != leadID) {
            result.append(metric);
        }
    }
    return result;
}

// The row's objective metric counts only with current data; otherwise the metric that leads the
// display is used.
std::optional<PortfolioMetric> ProjectDashboard::objectiveMetric(const std::optional<QString>& preferredMetricKey) const
{
    if (portfolio && portfolio->objectiveMetricKey) {
        const QString key = MetricKey::normalised(*portfolio->objectiveMetricKey);
        if (auto metric = firstWhere(portfolio->metrics, [&](const PortfolioMetric& m) {
                return m.currentDataAvailable && m.metricKey == key;
            })) {
            return metric;
        }
    }
    const QList<PortfolioMetric> display = displayMetrics(preferredMetricKey);
    return display.isEmpty() ? std::nullopt : std::optional(display.constFirst());
}

} // namespace pelorin
