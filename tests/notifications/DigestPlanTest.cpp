/*
 * Checks how a digest line is put together from dashboard projects, a portfolio summary and an
 * ordered list of project ids. The builders below make two halves that are joined by id: a
 * dashboard entry gives name and currency, a portfolio row gives the metrics.
 * DigestPlan::yesterdayLine walks the order, skips ids it cannot use and stops at the limit; when
 * nothing qualifies it returns no value.
 */
#include "notifications/DigestPlan.h"

#include "shared/MetricFormatter.h"

#include <gtest/gtest.h>

using namespace pelorin;

namespace {

// A fixed locale keeps group and decimal separators independent of the machine that runs the
// tests.
const QLocale english(QLocale::English, QLocale::UnitedStates);

ProjectDashboard dashboard(const QString& id, const QString& name)
{
    ProjectDashboard entry;
    entry.project.id = id;
    entry.project.name = name;
    entry.project.defaultCurrency = QStringLiteral("EUR");
    return entry;
}

// The value repeats the last trend point, so {10, 1200} gives 1200 and no assertion here can tell
// which of the two was read. An empty trend leaves the value at 0 while currentDataAvailable stays
// true, which leaves the missing trend as the reason to skip such a metric.
PortfolioMetric metric(const QString& key, std::optional<QString> unit, QList<double> trend)
{
    PortfolioMetric made;
    made.metricKey = key;
    made.unit = std::move(unit);
    made.currentDataAvailable = true;
    made.value = trend.isEmpty() ? 0 : trend.constLast();
    for (qsizetype i = 0; i < trend.size(); ++i) {
        made.trend.append(PortfolioMetricPoint{1'700'000'000'000 + i * 86'400'000, trend.at(i)});
    }
    return made;
}

PortfolioProject row(const QString& id, QList<PortfolioMetric> metrics, std::optional<QString> objective = {})
{
    PortfolioProject made;
    made.projectID = id;
    made.objectiveMetricKey = std::move(objective);
    made.metrics = std::move(metrics);
    return made;
}

TEST(DigestPlanTest, YesterdayLineFollowsTheOrderUpToTheLimit)
{
    const QList<ProjectDashboard> projects{dashboard(QStringLiteral("a"), QStringLiteral("Alpha")),
                                           dashboard(QStringLiteral("b"), QStringLiteral("Beta")),
                                           dashboard(QStringLiteral("c"), QStringLiteral("Gamma")),
                                           dashboard(QStringLiteral("d"), QStringLiteral("Delta")),
                                           dashboard(QStringLiteral("e"), QStringLiteral("Epsilon")),
                                           dashboard(QStringLiteral("n"), QStringLiteral("No trend"))};
    // Beta's objective, revenue, sits second in its metrics, so code that just took the first
    // metric would print 5 page views instead of 42.5.
    PortfolioSummary quote;
    quote.projects = {
        row(QStringLiteral("a"), {metric(QStringLiteral("page_views"), std::nullopt, {10, 1200}),
                                  metric(QStringLiteral("signups"), std::nullopt, {4})}),
        row(QStringLiteral("b"),
            {metric(QStringLiteral("page_views"), std::nullopt, {5}),
             metric(QStringLiteral("revenue"), QStringLiteral("currency"), {3, 42.5})},
            QStringLiteral("revenue")),
        row(QStringLiteral("c"), {metric(QStringLiteral("signups"), std::nullopt, {7})}),
        row(QStringLiteral("d"), {metric(QStringLiteral("signups"), std::nullopt, {8})}),
        row(QStringLiteral("e"), {metric(QStringLiteral("signups"), std::nullopt, {9})}),
        row(QStringLiteral("n"), {metric(QStringLiteral("signups"), std::nullopt, {})}),
    };
    // "x" is not on the dashboard, "n" has no trend, "d" is on the dashboard but ordered last.
    const QStringList order{QStringLiteral("x"), QStringLiteral("n"), QStringLiteral("b"), QStringLiteral("a"),
                            QStringLiteral("e"), QStringLiteral("c"), QStringLiteral("d")};
    const auto noPreference = [](const QString&) { return std::optional<QString>(); };

    const auto line = DigestPlan::yesterdayLine(projects, quote, order, noPreference, 3, english);
    // The numbers go through MetricFormatter, so this pins order, names, separators and labels but
    // not the number format. Skipped ids do not use up the limit of 3: x and n fall out, b, a and
    // e fill the line, and c and d are left over.
    const QString expected = QStringLiteral("Beta ") +
                             MetricFormatter::format(42.5, QStringLiteral("currency"), QStringLiteral("EUR"), english) +
                             QStringLiteral(" revenue · Alpha ") +
                             MetricFormatter::format(1200, std::nullopt, QStringLiteral("EUR"), english) +
                             QStringLiteral(" page views · Epsilon ") +
                             MetricFormatter::format(9, std::nullopt, QStringLiteral("EUR"), english) +
                             QStringLiteral(" signups");
    EXPECT_EQ(line, expected);

    // The preferred key picks the metric of a project without an objective.
    const auto preferSignups = [](const QString& id) {
        return id == QStringLiteral("a") ? std::optional<QString>(QStringLiteral("signups")) : std::nullopt;
    };
    // Alpha showed page_views, its first metric, while no preference was given; now signups wins
    // with 4 from second place.
    EXPECT_EQ(DigestPlan::yesterdayLine(projects, quote, {QStringLiteral("a")}, preferSignups, 3, english),
              QStringLiteral("Alpha ") + MetricFormatter::format(4, std::nullopt, QStringLiteral("EUR"), english) +
                  QStringLiteral(" signups"));
}

TEST(DigestPlanTest, NoQualifyingProjectGivesNoLine)
{
    PortfolioSummary quote;
    quote.projects = {row(QStringLiteral("n"), {metric(QStringLiteral("signups"), std::nullopt, {})})};
    // Here n has no trend and z is in neither source, so the result is nullopt, not an empty
    // string.
    EXPECT_EQ(DigestPlan::yesterdayLine({dashboard(QStringLiteral("n"), QStringLiteral("N"))}, quote,
                                        {QStringLiteral("n"), QStringLiteral("z")}, {}, 3, english),
              std::nullopt);
    EXPECT_EQ(DigestPlan::yesterdayLine({}, quote, {}, {}, 3, english), std::nullopt);
}

} // namespace
