/*
 * Checks which metric a project dashboard puts forward as primary, as objective and at the head of
 * its display list. The tests build dashboards from short metric lists and compare names instead
 * of whole metrics, so a failure prints readable keys. The three choices differ in how they treat
 * letter case and in whether a metric without current data may be chosen. Those differences are
 * what most cases pin down, so a change to one lookup should not be copied to the others
 * unchecked.
 */
#include "client/ProjectDashboard.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

// A null source leaves the member unset, and the metric is then listed by its key alone.
PortfolioMetric metric(const char* key, bool current, const char* source = nullptr)
{
    PortfolioMetric m{.metricKey = QString::fromUtf8(key), .currentDataAvailable = current};
    if (source) {
        m.source = QString::fromUtf8(source);
    }
    return m;
}

// Both keys go in exactly as given, spaces and letter case included, because tidying them is part
// of what is tested.
ProjectDashboard dashboard(QList<PortfolioMetric> metrics, std::optional<QString> primaryKey = std::nullopt,
                           std::optional<QString> objectiveKey = std::nullopt)
{
    return ProjectDashboard{
        .project = PelorinProject{.id = u"p1"_s},
        .portfolio = PortfolioProject{.projectID = u"p1"_s,
                                      .primaryMetricKey = std::move(primaryKey),
                                      .objectiveMetricKey = std::move(objectiveKey),
                                      .metrics = std::move(metrics)},
    };
}

// "key" or "key:source" of each metric, for compact expectations.
QStringList namesOf(const QList<PortfolioMetric>& metrics)
{
    QStringList names;
    for (const PortfolioMetric& m : metrics) {
        names.append(m.source ? m.metricKey + u':' + *m.source : m.metricKey);
    }
    return names;
}

// The placeholder lets "no metric" be compared and printed like a name.
QString nameOf(const std::optional<PortfolioMetric>& m)
{
    return m ? namesOf({*m}).constFirst() : u"(none)"_s;
}

} // namespace

// The chosen key wins even without current data. Failing that, the first metric with current data
// is taken, then simply the first one, and an empty list gives nothing.
TEST(ProjectDashboard, PrimaryMetric)
{
    // Holds "mrr" as well as "MRR" so that a lookup ignoring letter case would return the wrong
    // one for " MRR ".
    const QList<PortfolioMetric> metrics = {metric("visitors", false), metric("mrr", false), metric("MRR", false),
                                            metric("signups", true)};
    struct Case
    {
        std::optional<QString> primaryKey;
        const char* expected;
    };
    const Case cases[] = {
        {u" MRR "_s, "MRR"},                            // trimmed, not lower-cased; without current data all the same
        {u"mrr"_s, "mrr"},    {u"orders"_s, "signups"}, // names no metric: the first current one
        {u"  "_s, "signups"}, {std::nullopt, "signups"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nameOf(dashboard(metrics, c.primaryKey).primaryMetric()), QString::fromUtf8(c.expected))
            << c.primaryKey.value_or(u"-"_s).toStdString();
    }
    // Neither metric has current data and no key is set, so the last resort applies: the first in
    // the list.
    EXPECT_EQ(nameOf(dashboard({metric("a", false), metric("b", false)}).primaryMetric()), u"a"_s);
    EXPECT_EQ(dashboard({}).primaryMetric(), std::nullopt);
    EXPECT_EQ(ProjectDashboard{}.primaryMetric(), std::nullopt);
}

// One metric leads: the preferred one if it has current data, otherwise the primary one. The
// metrics with current data follow in their original order, without repeating the leader. With
// neither key set the primary metric is "visitors", already first, so the order does not change.
TEST(ProjectDashboard, DisplayMetricsLeadWithTheChosenFigure)
{
    // The two "mrr" entries differ in source alone. Leaving the leader out of the rest by key
    // would lose the second of them.
    const QList<PortfolioMetric> metrics = {metric("visitors", true), metric("churn", false),
                                            metric("mrr", true, "stripe"), metric("mrr", true, "paddle"),
                                            metric("signups", true)};
    struct Case
    {
        std::optional<QString> primaryKey;
        std::optional<QString> preferred;
        QStringList expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, {u"visitors"_s, u"mrr:stripe"_s, u"mrr:paddle"_s, u"signups"_s}},
        // The preferred key, trimmed and lower-cased, leads; a metric of the same key from another
        // source stays in the list.
        {std::nullopt, u" MRR "_s, {u"mrr:stripe"_s, u"visitors"_s, u"mrr:paddle"_s, u"signups"_s}},
        {u"signups"_s, std::nullopt, {u"signups"_s, u"visitors"_s, u"mrr:stripe"_s, u"mrr:paddle"_s}},
        // A preferred metric without current data is passed over for the primary metric.
        {u"signups"_s, u"churn"_s, {u"signups"_s, u"visitors"_s, u"mrr:stripe"_s, u"mrr:paddle"_s}},
        // A primary metric without current data still leads.
        {u"churn"_s, std::nullopt, {u"churn"_s, u"visitors"_s, u"mrr:stripe"_s, u"mrr:paddle"_s, u"signups"_s}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(namesOf(dashboard(metrics, c.primaryKey).displayMetrics(c.preferred)), c.expected)
            << c.primaryKey.value_or(u"-"_s).toStdString() << " / " << c.preferred.value_or(u"-"_s).toStdString();
    }
    // The leader cannot stand alone. "churn" is the primary metric here and would lead if any
    // other metric had current data, but without one the list is empty.
    EXPECT_TRUE(dashboard({metric("churn", false)}, u"churn"_s).displayMetrics(std::nullopt).isEmpty())
        << "no current metric, no list";
    EXPECT_TRUE(ProjectDashboard{}.displayMetrics(u"mrr"_s).isEmpty());
}

// The objective key is trimmed and lower-cased, so " MRR" finds "mrr", and it counts only if that
// metric has current data. Otherwise the preferred metric is used, and without one the first
// current metric.
TEST(ProjectDashboard, ObjectiveMetric)
{
    const QList<PortfolioMetric> metrics = {metric("visitors", true), metric("churn", false), metric("mrr", true)};
    struct Case
    {
        std::optional<QString> objectiveKey;
        std::optional<QString> preferred;
        const char* expected;
    };
    const Case cases[] = {
        {u" MRR"_s, u"visitors"_s, "mrr"},
        {u"churn"_s, std::nullopt, "visitors"}, // the objective has no current data
        {u"churn"_s, u"mrr"_s, "mrr"},
        {std::nullopt, std::nullopt, "visitors"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nameOf(dashboard(metrics, std::nullopt, c.objectiveKey).objectiveMetric(c.preferred)),
                  QString::fromUtf8(c.expected))
            << c.objectiveKey.value_or(u"-"_s).toStdString();
    }
    // Unlike primaryMetric, this does not fall back to a metric without current data, not even to
    // the one the objective names.
    EXPECT_EQ(dashboard({metric("churn", false)}, std::nullopt, u"churn"_s).objectiveMetric(std::nullopt),
              std::nullopt);
    EXPECT_EQ(ProjectDashboard{}.objectiveMetric(std::nullopt), std::nullopt);
}
