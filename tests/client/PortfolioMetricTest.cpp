/*
 * Checks the rules a PortfolioMetric applies by itself: its id, the direction in which it should
 * move, and the metrics that PortfolioMetric::fallbacks builds from raw snapshots and events. In
 * the fallbacks, values are grouped by normalised key and sorted by time; the newest gives the
 * value, and the one before it gives the comparison unless the newest snapshot declares its own.
 * The fallback tests start from the LiveFixtures builders and set further fields only where a rule
 * depends on them.
 */
#include "client/PortfolioMetric.h"

#include "LiveFixtures.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

// nullptr becomes an absent value. Passing it to QString::fromUtf8 would give a present but empty
// text instead, which is another input.
std::optional<QString> text(const char* value)
{
    return value ? std::optional(QString::fromUtf8(value)) : std::nullopt;
}

} // namespace

TEST(PortfolioMetric, IdJoinsKeySourceChannelAndSurface)
{
    // The separators stay when a part is missing, so each part keeps its place: a source s gives
    // "k:s::", whereas the same text as a channel would give "k::s:".
    EXPECT_EQ((PortfolioMetric{.metricKey = u"k"_s}).id(), u"k:::"_s);
    EXPECT_EQ((PortfolioMetric{.metricKey = u"k"_s, .source = u"s"_s}).id(), u"k:s::"_s);
    EXPECT_EQ((PortfolioMetric{.metricKey = u"k"_s, .channel = u"c"_s, .surface = u"web"_s}).id(), u"k::c:web"_s);
    EXPECT_NE((PortfolioMetric{.metricKey = u"k"_s, .source = u"a"_s}).id(),
              (PortfolioMetric{.metricKey = u"k"_s, .source = u"b"_s}).id());
}

TEST(PortfolioMetric, DesiredDirectionFromTheServiceWordThenTheKey)
{
    struct Case
    {
        const char* key;
        const char* growthDirection;     // nullptr: no growth
        const char* definitionDirection; // nullptr: no definition
        MetricDirection expected;
    };
    using enum MetricDirection;
    // Growth's word is tried first, then the definition's, then the key. Most word cases use
    // page_views because that key alone gives unknown, so the result must come from the word. With
    // "MINIMIZE" in growth and "increase" in the definition, growth wins. The untrimmed "
    // increase" is not recognised, so churn_rate falls to its key and gives lowerIsBetter, while
    // page_views has nothing left and gives unknown.
    const Case cases[] = {
        {"page_views", " Increase ", nullptr, higherIsBetter},
        {"page_views", "MINIMIZE", "increase", lowerIsBetter},
        {"page_views", "higher_is_better", nullptr, higherIsBetter},
        {"page_views", "lower_better", nullptr, lowerIsBetter},
        // A blank growth word defers to the definition; the definition's word is not trimmed.
        {"page_views", "  ", "decrease", lowerIsBetter},
        {"page_views", nullptr, "Maximize", higherIsBetter},
        {"churn_rate", nullptr, " increase", lowerIsBetter},
        {"page_views", nullptr, " increase", unknown},
        // An unknown word leaves it to the key.
        {"signups", "sideways", nullptr, higherIsBetter},
        {"refund_revenue", nullptr, nullptr, lowerIsBetter},
        {"new_users", nullptr, nullptr, higherIsBetter},
        {" Avg_Load_Time ", nullptr, nullptr, lowerIsBetter},
        {"ROAS", nullptr, nullptr, higherIsBetter},
        {"cac_payback", nullptr, nullptr, lowerIsBetter},
        {"page_views", nullptr, nullptr, unknown},
        {"", nullptr, nullptr, unknown},
    };
    for (const Case& c : cases) {
        PortfolioMetric metric{.metricKey = QString::fromUtf8(c.key)};
        // growth stays absent without a word; growth that is present but has no word is checked
        // after the loop.
        if (c.growthDirection) {
            metric.growth = PortfolioGrowth{.direction = text(c.growthDirection)};
        }
        if (c.definitionDirection) {
            metric.definition = PortfolioKPIDefinition{.direction = text(c.definitionDirection)};
        }
        EXPECT_EQ(metric.desiredDirection(), c.expected)
            << c.key << " / " << (c.growthDirection ? c.growthDirection : "-") << " / "
            << (c.definitionDirection ? c.definitionDirection : "-");
    }
    // A growth without a word must not stop the search, so the key error_rate decides.
    const PortfolioMetric growthWithoutWord{.metricKey = u"error_rate"_s, .growth = PortfolioGrowth{}};
    EXPECT_EQ(growthWithoutWord.desiredDirection(), MetricDirection::lowerIsBetter);
}

namespace {

QStringList keysOf(const QList<PortfolioMetric>& metrics)
{
    QStringList keys;
    for (const PortfolioMetric& metric : metrics) {
        keys.append(metric.metricKey);
    }
    return keys;
}

} // namespace

TEST(PortfolioMetricFallbacks, LatestValueComparedWithTheOneBefore)
{
    using test::metricEvent;
    using test::metricSnapshot;
    // The events are newer than the snapshot, so the newest event is the latest value.
    const auto metrics = PortfolioMetric::fallbacks(
        {metricSnapshot("s1", "signups", 100, 7)},
        {metricEvent("e2", "signups", 300, 5), metricEvent("e1", "signups", 200, 0)}, std::nullopt);
    ASSERT_EQ(metrics.size(), 1);
    const PortfolioMetric& signups = metrics[0];
    EXPECT_EQ(signups.value, 5);
    EXPECT_EQ(signups.previousValue, 0);
    // A previous value of 0 still counts as a comparison; only the per-cent change has no meaning
    // and stays 0.
    EXPECT_TRUE(signups.comparisonAvailable);
    EXPECT_EQ(signups.deltaPercent, 0) << "no per-cent change from 0";
    EXPECT_EQ(signups.updatedAt, 300);
    EXPECT_TRUE(signups.currentDataAvailable);
    EXPECT_FALSE(signups.coverageComplete);
    // The trend joins snapshots and events into one series, oldest first, although the events were
    // passed newest first.
    EXPECT_EQ(signups.trend, (QList<PortfolioMetricPoint>{{100, 7}, {200, 0}, {300, 5}}));
    EXPECT_EQ(signups.growth, std::nullopt);
    EXPECT_EQ(signups.definition, std::nullopt);

    struct Case
    {
        double previous;
        double latest;
        double deltaPercent;
    };
    // The change is divided by the size of the previous value, not its signed value, so a rise is
    // positive even below zero: from -4 to -2 is 2 / 4, or 50. Dividing by -4 would give -50.
    const Case cases[] = {{4, 5, 25}, {-4, -2, 50}, {-4, -6, -50}, {8, 2, -75}};
    for (const Case& c : cases) {
        const auto pair = PortfolioMetric::fallbacks(
            {}, {metricEvent("a", "k", 1, c.previous), metricEvent("b", "k", 2, c.latest)}, std::nullopt);
        EXPECT_DOUBLE_EQ(pair[0].deltaPercent, c.deltaPercent) << c.previous << " → " << c.latest;
        EXPECT_EQ(pair[0].previousValue, c.previous);
    }
}

TEST(PortfolioMetricFallbacks, DeclaredComparisonOfTheLatestSnapshotWins)
{
    using test::metricEvent;
    using test::metricSnapshot;
    // The snapshot at 500 declares 100 and 20 per cent. Comparing it with the event at 400 instead
    // would give a previous value of 50 and a change of 140 per cent.
    auto latest = metricSnapshot("s1", "mrr", 500, 120, 100, 20);
    latest.deltaAbsolute = 999; // never used
    latest.source = u" stripe "_s;
    latest.unit = u"USD"_s;
    const auto metrics = PortfolioMetric::fallbacks({latest}, {metricEvent("e1", "mrr", 400, 50)}, std::nullopt);
    ASSERT_EQ(metrics.size(), 1);
    EXPECT_EQ(metrics[0].previousValue, 100);
    EXPECT_EQ(metrics[0].deltaPercent, 20);
    EXPECT_TRUE(metrics[0].comparisonAvailable);
    EXPECT_EQ(metrics[0].source, u"stripe"_s);
    EXPECT_EQ(metrics[0].unit, u"USD"_s);
    EXPECT_EQ(metrics[0].channel, std::nullopt) << "empty texts give nothing";

    // Only an absolute change declared still counts as a declared comparison.
    auto absoluteOnly = metricSnapshot("s2", "mrr", 500, 120);
    // The declared fields are taken as they stand: previousValue remains 0 and is neither worked
    // out as 120 - 20 nor replaced by the earlier event's 50.
    absoluteOnly.deltaAbsolute = 20;
    const auto declared = PortfolioMetric::fallbacks({absoluteOnly}, {metricEvent("e1", "mrr", 400, 50)}, std::nullopt);
    EXPECT_EQ(declared[0].previousValue, 0);
    EXPECT_EQ(declared[0].deltaPercent, 0);
    EXPECT_TRUE(declared[0].comparisonAvailable);
}

TEST(PortfolioMetricFallbacks, SingleValueHasNoComparison)
{
    // observedAt is 0 here, so the time has to come from windowEnd, 900, which is later than
    // createAt, 800. The same time is used for the trend point.
    auto event = test::metricEvent("e1", "visitors", 0, 42);
    event.windowEnd = 900;
    event.createAt = 800;
    // A text of spaces only counts as empty after trimming, so the metric gets no surface.
    event.surface = u"  "_s;
    const auto metrics = PortfolioMetric::fallbacks({}, {event}, std::nullopt);
    ASSERT_EQ(metrics.size(), 1);
    EXPECT_FALSE(metrics[0].comparisonAvailable);
    EXPECT_EQ(metrics[0].previousValue, 0);
    EXPECT_EQ(metrics[0].deltaPercent, 0);
    EXPECT_EQ(metrics[0].updatedAt, 900) << "the largest of the event's times";
    EXPECT_EQ(metrics[0].trend, (QList<PortfolioMetricPoint>{{900, 42}}));
    EXPECT_EQ(metrics[0].surface, std::nullopt);
}

TEST(PortfolioMetricFallbacks, TrendHoldsTheThirtyNewestOldestFirst)
{
    // There are 45 events, numbered 0 to 44. Keeping the newest 30 drops 0 to 14, so the trend
    // runs from time 1015 to 1044.
    QList<PelorinMetricEvent> events;
    // Given newest first, to show that the trend is sorted by time and not by arrival.
    for (int i = 44; i >= 0; --i) {
        const QByteArray id = "e" + QByteArray::number(i);
        events.append(test::metricEvent(id.constData(), "k", 1000 + i, i));
    }
    const auto metrics = PortfolioMetric::fallbacks({}, events, std::nullopt);
    ASSERT_EQ(metrics[0].trend.size(), 30);
    EXPECT_EQ(metrics[0].trend.constFirst(), (PortfolioMetricPoint{1015, 15}));
    EXPECT_EQ(metrics[0].trend.constLast(), (PortfolioMetricPoint{1044, 44}));
    EXPECT_EQ(metrics[0].value, 44);
    EXPECT_EQ(metrics[0].previousValue, 43);
}

TEST(PortfolioMetricFallbacks, EqualTimesPreferSnapshotsThenSmallerIds)
{
    using test::metricEvent;
    using test::metricSnapshot;
    // Both values have the time 100. The event sorts first and the snapshot last, and the last one
    // is the latest value.
    const auto rank =
        PortfolioMetric::fallbacks({metricSnapshot("s", "k", 100, 1)}, {metricEvent("e", "k", 100, 2)}, std::nullopt);
    EXPECT_EQ(rank[0].value, 1) << "the snapshot sorts after the event of the same time";
    // Between two events of the same time, a sorts before b, so b gives the value and a the
    // previous one. They are passed in the opposite order to show that arrival does not matter.
    const auto ids =
        PortfolioMetric::fallbacks({}, {metricEvent("b", "k", 100, 2), metricEvent("a", "k", 100, 1)}, std::nullopt);
    EXPECT_EQ(ids[0].value, 2);
    EXPECT_EQ(ids[0].previousValue, 1);
}

TEST(PortfolioMetricFallbacks, KeyOrder)
{
    using test::metricEvent;
    using test::metricSnapshot;
    // Without a preferred key the newest time decides first: newest at 900, then the three keys at
    // 500, then old at 100. Among the three, mrr leads because it has a snapshot, and clicks comes
    // before visitors in text order.
    const QList<PelorinMetricSnapshot> snapshots = {metricSnapshot("s1", "mrr", 500, 1),
                                                    metricSnapshot("s2", "old", 100, 1)};
    const QList<PelorinMetricEvent> events = {
        metricEvent("e1", "visitors", 500, 1), // same newest time as mrr, events only
        metricEvent("e2", "clicks", 500, 1),   // same time and rank as visitors, smaller in text order
        metricEvent("e3", "newest", 900, 1),
    };
    struct Case
    {
        std::optional<QString> preferred;
        QStringList expected;
    };
    // The preferred key is trimmed and lower-cased before matching, so " OLD\n" moves old to the
    // front and leaves the rest in order. A preferred key with no values changes nothing and adds
    // no metric.
    const Case cases[] = {
        {std::nullopt, {u"newest"_s, u"mrr"_s, u"clicks"_s, u"visitors"_s, u"old"_s}},
        {u" OLD\n"_s, {u"old"_s, u"newest"_s, u"mrr"_s, u"clicks"_s, u"visitors"_s}},
        {u"absent"_s, {u"newest"_s, u"mrr"_s, u"clicks"_s, u"visitors"_s, u"old"_s}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keysOf(PortfolioMetric::fallbacks(snapshots, events, c.preferred)), c.expected)
            << c.preferred.value_or(u"(none)"_s).toStdString();
    }
}

TEST(PortfolioMetricFallbacks, KeysAreTrimmedAndLowerCasedAndBlankKeysDropped)
{
    // " Signups " and "signups" fall into one group, hence one metric with two trend points. The
    // blank key has the newest time, 900, so it would come first if it were kept.
    const auto metrics = PortfolioMetric::fallbacks(
        {test::metricSnapshot("s1", " Signups ", 100, 1), test::metricSnapshot("s2", " \t", 900, 1)},
        {test::metricEvent("e1", "signups", 200, 2)}, std::nullopt);
    ASSERT_EQ(metrics.size(), 1);
    EXPECT_EQ(metrics[0].metricKey, u"signups"_s);
    EXPECT_EQ(metrics[0].trend.size(), 2);
    // A preferred key alone creates no metric; there must be at least one value for it.
    EXPECT_TRUE(PortfolioMetric::fallbacks({}, {}, u"signups"_s).isEmpty());
}
