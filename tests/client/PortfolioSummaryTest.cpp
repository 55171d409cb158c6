/*
 * Checks how a portfolio summary is read from JSON, which of its rows count as pending, and how
 * live data is merged into it. The decoding tests start from one well-formed body and derive their
 * variants with test::edited, so a different outcome comes from the edit and not from the rest of
 * the body. The pending and live-data tests build the structs directly and involve no JSON.
 * Merging gives back a new summary, which is compared with the one it was called on.
 */
#include "client/PortfolioSummary.h"

#include "JsonEdit.h"
#include "client/ProjectLiveData.h"
#include "core/JsonReader.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

// The first project fills the optional fields, while the second has just an ID and one metric, so
// both present and absent keys are covered. Later tests address values by position, as in
// "projects.1.metrics.0.trend"; reordering projects or metrics here would make those edits hit
// something else.
const QByteArray summaryBody = R"({
  "schema_version": "portfolio.v2",
  "as_of": 1718000000123,
  "range": {"key": "7d", "start_at": 1717400000000, "end_at": 1718000000000},
  "read_model": {"hit_count": 4, "miss_count": 0, "stale": false},
  "projects": [
    {
      "project_id": "p1",
      "primary_metric_key": "mrr",
      "objective_metric_key": "signups",
      "primary_conversion": {"status": "configured", "goal_id": "g1", "name": "Trial", "metric_key": "trials"},
      "freshness_at": 1717999999000,
      "counts": {"open_alerts": 1, "open_opportunities": 2, "pending_actions": 3, "live_experiments": 4,
                 "connected_sources": 5},
      "read_model": {"stale": false, "built_at": 1717999990000},
      "metrics": [
        {
          "metric_key": "mrr", "source": "stripe", "unit": "USD",
          "value": 1200.5, "previous_value": 1000, "delta_pct": 20.05,
          "current_data_available": true, "comparison_available": true, "coverage_complete": false,
          "updated_at": 1717999999000,
          "trend": [{"timestamp": 1717900000000, "value": 1100}, {"timestamp": 1718000000000, "value": 1200.5}],
          "growth": {"direction": "increase",
                     "change": {"state": "clear", "shape": "currency", "pct": 20.05, "abs": 200.5,
                                "current_value": 1200.5, "previous_value": 1000, "reason": "more trials"}},
          "definition": {"label": "MRR", "direction": "increase", "shape": "currency"}
        }
      ]
    },
    {
      "project_id": "p2",
      "metrics": [
        {
          "metric_key": "visitors", "value": 3, "previous_value": 0, "delta_pct": 0,
          "current_data_available": false, "comparison_available": false, "coverage_complete": true,
          "updated_at": 0, "trend": []
        }
      ]
    }
  ]
})";

// Throws DecodeError when the body does not fit, which the test of bad values relies on.
PortfolioSummary decode(const QByteArray& body)
{
    return JsonReader::decodeBody<PortfolioSummary>(body);
}

} // namespace

// The compared values mostly differ from one another so that a mixed-up key shows: the counts run
// from 1 to 5, and swapping two of them would break the comparison at once.
TEST(PortfolioSummary, DecodesEveryFieldFromItsWireKey)
{
    const PortfolioSummary summary = decode(summaryBody);
    EXPECT_EQ(summary.schemaVersion, u"portfolio.v2"_s);
    EXPECT_EQ(summary.asOf, 1718000000123);
    EXPECT_EQ(summary.range, (PortfolioRange{u"7d"_s, 1717400000000, 1718000000000}));
    EXPECT_EQ(summary.readModel, (PortfolioReadModelStatus{4, 0, false}));
    // An assertion that stops the test, since the code below indexes the list and would run past
    // its end if a project were lost.
    ASSERT_EQ(summary.projects.size(), 2);

    const PortfolioProject& first = summary.projects[0];
    EXPECT_EQ(first.projectID, u"p1"_s);
    EXPECT_EQ(first.primaryMetricKey, u"mrr"_s);
    EXPECT_EQ(first.objectiveMetricKey, u"signups"_s);
    EXPECT_EQ(first.primaryConversion, (PortfolioPrimaryConversion{u"configured"_s, u"g1"_s, u"Trial"_s, u"trials"_s}));
    EXPECT_EQ(first.freshnessAt, 1717999999000);
    EXPECT_EQ(first.counts, (PortfolioCounts{1, 2, 3, 4, 5}));
    EXPECT_EQ(first.readModel, (PortfolioProjectReadModelStatus{false, 1717999990000}));

    // Comparing a whole metric also covers members that have no key in the body: the std::nullopt
    // inside GrowthChange stands for one that the "change" object leaves out.
    const PortfolioMetric expected{
        .metricKey = u"mrr"_s,
        .source = u"stripe"_s,
        .unit = u"USD"_s,
        .value = 1200.5,
        .previousValue = 1000,
        .deltaPercent = 20.05,
        .currentDataAvailable = true,
        .comparisonAvailable = true,
        .coverageComplete = false,
        .updatedAt = 1717999999000,
        .trend = {{1717900000000, 1100}, {1718000000000, 1200.5}},
        .growth = PortfolioGrowth{GrowthChange{u"clear"_s, u"currency"_s, 20.05, 200.5, std::nullopt, 1200.5, 1000,
                                               u"more trials"_s},
                                  u"increase"_s},
        .definition = PortfolioKPIDefinition{u"MRR"_s, u"increase"_s, u"currency"_s},
    };
    ASSERT_EQ(first.metrics.size(), 1);
    EXPECT_EQ(first.metrics[0], expected);

    // Keys missing from the second row must come out as empty optionals, not as empty strings or
    // zero counts, so that callers can tell "not sent" from "sent as zero".
    const PortfolioProject& second = summary.projects[1];
    EXPECT_EQ(second.primaryMetricKey, std::nullopt);
    EXPECT_EQ(second.counts, std::nullopt);
    EXPECT_EQ(second.readModel, std::nullopt);
    ASSERT_EQ(second.metrics.size(), 1);
    EXPECT_EQ(second.metrics[0].value, 3.0) << "a whole number is a valid double";
    EXPECT_TRUE(second.metrics[0].trend.isEmpty());
    EXPECT_EQ(second.metrics[0].source, std::nullopt);
}

// Decoding is all or nothing: one misfit deep inside a row must throw instead of dropping the row
// or filling in a default. Being optional does not soften this. "primary_conversion" may be
// absent, but when it is there as "{}" its own required keys are missing and the summary fails.
TEST(PortfolioSummary, OneBadValueAnywhereFailsTheWholeSummary)
{
    struct Case
    {
        // A dotted path from the root, in which a number is an index into an array.
        const char* path;
        // The text is parsed as JSON, so "null" writes a JSON null and "\"MRR\"" writes a string,
        // quotes included.
        std::optional<const char*> value; // nullopt removes the key
    };
    // Whole-number fields take neither fractions nor values outside 64 bits: 1.5 fails, and so
    // does 1e19, because a qint64 ends near 9.22e18. Types are not converted either, so 1 is no
    // boolean and "1718000000123" in quotes is no timestamp. A required field such as delta_pct
    // fails both as null and when absent.
    const Case cases[] = {
        {"projects.0.metrics.0.delta_pct", "null"},
        {"projects.0.metrics.0.delta_pct", std::nullopt},
        {"projects.1.metrics.0.trend", std::nullopt},
        {"projects.0.metrics.0.trend.1.value", "null"},
        {"projects.0.primary_conversion", "{}"},
        {"projects.0.read_model", "{}"},
        {"projects.0.counts.open_alerts", std::nullopt},
        {"projects.0.metrics.0.growth.change.state", std::nullopt},
        {"as_of", "1.5"},
        {"as_of", "1e19"},
        {"as_of", "\"1718000000123\""},
        {"range.start_at", "1.25"},
        {"projects.0.counts.pending_actions", "2.5"},
        {"projects.1.metrics.0.current_data_available", "1"},
        {"projects.1.metrics.0.coverage_complete", "0"},
        {"read_model.stale", "\"false\""},
        {"projects.0.metrics.0.source", "7"}, // optional, but present with the wrong type
        {"projects.0.metrics.0.definition", "\"MRR\""},
        {"projects.0.metrics.0.value", "\"1200\""},
        {"projects.1.metrics", "{}"},
        {"projects.1.metrics.0", "null"},
        {"projects", "null"},
        {"schema_version", "2"},
    };
    for (const Case& c : cases) {
        // Keeps two cases apart: an empty optional takes the key out, while an optional holding a
        // JSON null leaves the key in place with null as its value.
        const std::optional<QJsonValue> value = c.value ? std::optional(test::json(*c.value)) : std::nullopt;
        EXPECT_THROW(decode(test::edited(summaryBody, c.path, value)), DecodeError)
            << c.path << " = " << c.value.value_or("(absent)");
    }
}

TEST(PortfolioSummary, OptionalValuesAbsentOrNullGiveNothing)
{
    struct Case
    {
        const char* key;
        // Resets on the expected row the member that belongs to the key. The lambdas capture
        // nothing, which is what lets them convert to a plain function pointer.
        void (*clear)(PortfolioProject&);
    };
    const Case cases[] = {
        {"freshness_at", [](PortfolioProject& row) { row.freshnessAt.reset(); }},
        {"counts", [](PortfolioProject& row) { row.counts.reset(); }},
        {"read_model", [](PortfolioProject& row) { row.readModel.reset(); }},
        {"primary_conversion", [](PortfolioProject& row) { row.primaryConversion.reset(); }},
        {"primary_metric_key", [](PortfolioProject& row) { row.primaryMetricKey.reset(); }},
        {"objective_metric_key", [](PortfolioProject& row) { row.objectiveMetricKey.reset(); }},
    };
    for (const Case& c : cases) {
        // Decoded afresh for every case because clear changes it; a shared row would pile up the
        // resets of earlier cases. Comparing the entire row also shows that losing one key leaves
        // its neighbours as they were.
        PortfolioProject expected = decode(summaryBody).projects[0];
        c.clear(expected);
        const QByteArray path = QByteArray("projects.0.") + c.key;
        // The first value removes the key and the second sets it to null; both must lead to the
        // same row.
        for (const std::optional<QJsonValue>& value :
             {std::optional<QJsonValue>(), std::optional(test::json("null"))}) {
            EXPECT_EQ(decode(test::edited(summaryBody, path.constData(), value)).projects[0], expected)
                << c.key << (value ? " null" : " absent");
        }
    }
    EXPECT_EQ(decode(test::edited(summaryBody, "read_model", test::json("null"))).readModel, std::nullopt);
    // A null "change" empties that member alone, and the growth around it keeps its direction.
    // This differs from a "change" object that is present but lacks "state", which fails the whole
    // summary in the test above.
    const PortfolioMetric metric =
        decode(test::edited(summaryBody, "projects.0.metrics.0.growth.change", test::json("null")))
            .projects[0]
            .metrics[0];
    EXPECT_EQ(metric.growth, (PortfolioGrowth{std::nullopt, u"increase"_s}));
}

// Adds unknown keys at the root, in the range, in a project and deep inside a metric, with an
// object, a string, a null and a number as values. Neither the place nor the type may matter, so a
// service that starts sending more fields does not break decoding.
TEST(PortfolioSummary, KeysItDoesNotListChangeNothing)
{
    QByteArray body = test::edited(summaryBody, "extra", test::json(R"({"nested": [1, 2]})"));
    body = test::edited(body, "projects.0.metrics.0.growth.change.colour", test::json("\"red\""));
    body = test::edited(body, "projects.1.counts_v2", test::json("null"));
    body = test::edited(body, "range.label", test::json("7"));
    EXPECT_EQ(decode(body), decode(summaryBody));
}

// A row is pending when it has no read model or a stale one. Of the four rows, "b" is settled and
// drops out; the others keep their order, and "a" appears twice because duplicates are not merged.
TEST(PortfolioSummary, PendingProjectIDsAreRowsWithoutASettledReadModel)
{
    PortfolioSummary summary;
    // Without a value for stale the row has no read model at all, which is a different state from
    // having one that is not stale.
    const auto row = [](const char* id, std::optional<bool> stale) {
        PortfolioProject project{.projectID = QString::fromUtf8(id)};
        if (stale) {
            project.readModel = PortfolioProjectReadModelStatus{*stale, 1};
        }
        return project;
    };
    summary.projects = {row("a", std::nullopt), row("b", false), row("c", true), row("a", true)};
    EXPECT_EQ(summary.pendingProjectIDs(), (QStringList{u"a"_s, u"c"_s, u"a"_s}));

    summary.projects = {row("b", false)};
    EXPECT_TRUE(summary.pendingProjectIDs().isEmpty());
}

namespace {

PortfolioMetric metric(const char* key, bool current, qint64 updatedAt = 0)
{
    return {.metricKey = QString::fromUtf8(key), .currentDataAvailable = current, .updatedAt = updatedAt};
}

// Keeps the order of the row, so a comparison checks the sequence of the metrics as well as which
// ones are there.
QStringList keysOf(const PortfolioProject& row)
{
    QStringList keys;
    for (const PortfolioMetric& m : row.metrics) {
        keys.append(m.metricKey);
    }
    return keys;
}

} // namespace

// Merging keeps the row's metrics that have current data, drops the others, and then appends live
// metrics whose key is not yet taken. Here "mrr" and "MRR" stay, "churn" goes, the live "mrr" is
// left out and the live "visitors" is added at the end. Keys are compared with their letter case.
TEST(PortfolioSummaryLiveData, KeepsCurrentPortfolioMetricsAndAddsLiveOnes)
{
    PortfolioSummary summary{.schemaVersion = u"v"_s, .asOf = 5, .range = {u"7d"_s, 1, 2}};
    summary.readModel = PortfolioReadModelStatus{1, 2, true};
    summary.projects = {
        PortfolioProject{.projectID = u"p1"_s,
                         .primaryMetricKey = u" MRR "_s,
                         .objectiveMetricKey = u"Churn"_s,
                         .primaryConversion = PortfolioPrimaryConversion{u"configured"_s},
                         .freshnessAt = 700,
                         .counts = PortfolioCounts{9, 9, 9, 9, 9},
                         .metrics = {metric("mrr", true, 100), metric("churn", false, 900), metric("MRR", true, 100)},
                         .readModel = PortfolioProjectReadModelStatus{true, 3}},
        PortfolioProject{.projectID = u"p2"_s, .metrics = {metric("visitors", false)}},
    };
    // Its counts are left at their defaults on purpose: they must overwrite the row's nines, so
    // zero here means "none" and not "unknown".
    const ProjectLiveData live{.metrics = {metric("mrr", true, 800), metric("visitors", true, 600)}, .counts = {}};

    const PortfolioSummary merged = summary.applyingLiveData({{u"p1"_s, live}});
    EXPECT_EQ(merged.schemaVersion, summary.schemaVersion);
    EXPECT_EQ(merged.asOf, summary.asOf);
    EXPECT_EQ(merged.range, summary.range);
    EXPECT_EQ(merged.readModel, summary.readModel);
    EXPECT_EQ(merged.projects[1], summary.projects[1]) << "a row without live data does not change";

    const PortfolioProject& row = merged.projects[0];
    // 'churn' had no current data and goes although no live metric replaces it; 'MRR' does not
    // cover the live 'mrr' in the other letter case, but the kept 'mrr' does.
    EXPECT_EQ(keysOf(row), (QStringList{u"mrr"_s, u"MRR"_s, u"visitors"_s}));
    EXPECT_EQ(row.metrics[0].updatedAt, 100) << "the portfolio's own mrr is kept";
    // The stored key " MRR " comes out trimmed and lower-cased, although the row also holds a
    // metric spelled "MRR".
    EXPECT_EQ(row.primaryMetricKey, u"mrr"_s);
    // Only metrics that survive the merge count towards freshness. The largest of 700 for the row
    // and 100, 100 and 600 for its metrics is 700; the 900 of the dropped "churn" and the 800 of
    // the unused live "mrr" play no part.
    EXPECT_EQ(row.freshnessAt, 700) << "the newest merged metric is older than the row";
    EXPECT_EQ(row.counts, PortfolioCounts{}) << "live counts replace the row's, zeros included";
    EXPECT_EQ(row.objectiveMetricKey, u"Churn"_s);
    EXPECT_EQ(row.primaryConversion, summary.projects[0].primaryConversion);
    EXPECT_EQ(row.readModel, summary.projects[0].readModel);

    // With no live data for any project the result equals the original in full, including " MRR "
    // with its spaces: keys are tidied only in rows that are merged.
    EXPECT_EQ(summary.applyingLiveData({}), summary);
}

// A primary key that matches no merged metric gives way to the first one, and to nothing if there
// are none. Freshness is the newest of the row's own time and its metrics' times, and never falls
// below zero.
TEST(PortfolioSummaryLiveData, PrimaryKeyAndFreshness)
{
    struct Case
    {
        std::optional<QString> primary;
        std::optional<qint64> freshness;
        QList<PortfolioMetric> live;
        std::optional<QString> expectedPrimary;
        qint64 expectedFreshness;
    };
    const QList<PortfolioMetric> two = {metric("signups", true, 400), metric("mrr", true, 300)};
    // For instance "orders" is not among the metrics, so "signups" takes its place, and the larger
    // of 100 and 400 gives 400. In the third case the row's own 900 beats both metrics. Without
    // metrics even "mrr" is cleared, and a time of -5 is raised to 0.
    const Case cases[] = {
        {u"Mrr"_s, std::nullopt, two, u"mrr"_s, 400}, {u"orders"_s, 100, two, u"signups"_s, 400},
        {std::nullopt, 900, two, u"signups"_s, 900},  {u"mrr"_s, std::nullopt, {}, std::nullopt, 0},
        {std::nullopt, -5, {}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        // The row has no metrics of its own, so the merged list is exactly the live one.
        const PortfolioSummary summary{
            .projects = {
                PortfolioProject{.projectID = u"p"_s, .primaryMetricKey = c.primary, .freshnessAt = c.freshness}}};
        const PortfolioProject row =
            summary.applyingLiveData({{u"p"_s, ProjectLiveData{.metrics = c.live}}}).projects[0];
        EXPECT_EQ(row.primaryMetricKey, c.expectedPrimary) << c.primary.value_or(u"-"_s).toStdString();
        EXPECT_EQ(row.freshnessAt, c.expectedFreshness) << c.primary.value_or(u"-"_s).toStdString();
    }
}
