/*
 * Pins the wording of a metric's change: headline, tone, help line and previous value, plus the
 * percent and delta texts beside it. Small builders make a GrowthChange by value, metricWith wraps
 * it in a metric, and ChangeWording::words turns that into the strings a table row expects. A row
 * therefore names only the figures that matter to it. Each call passes its locale and currency
 * explicitly, so the machine's own settings do not change the expected strings.
 */
#include "shared/ChangeWording.h"

#include "client/PortfolioMetric.h"
#include "shared/MetricFormatter.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::Literals::StringLiterals;

namespace {

const QLocale enUS(u"en_US"_s);
const QLocale deDE(u"de_DE"_s);

using Tone = ChangeWords::Tone;

// Builds the smallest metric the wording needs. The key settles which direction is good (the churn
// rows flip the tone), the unit settles how values are written, and definitionShape is the
// fallback for a change whose own shape is blank. With no definitionShape the definition stays
// unset, so a row cannot pick up a shape by accident.
PortfolioMetric metricWith(const GrowthChange& change, const QString& key = u"signups"_s,
                           std::optional<QString> unit = u"count"_s, std::optional<QString> definitionShape = {})
{
    PortfolioMetric metric;
    metric.metricKey = key;
    metric.unit = std::move(unit);
    metric.growth = PortfolioGrowth{change, std::nullopt};
    if (definitionShape) {
        metric.definition = PortfolioKPIDefinition{std::nullopt, std::nullopt, definitionShape};
    }
    return metric;
}

// Starts with a state and no figures; the with... helpers below add them one at a time. The state
// is passed on exactly as written, which lets the tests feed in wrong case, stray blanks and
// unknown words.
GrowthChange change(const char16_t* state, std::optional<QString> shape = {})
{
    GrowthChange change;
    change.state = QString::fromUtf16(state);
    change.shape = std::move(shape);
    return change;
}

// Takes the change by value and returns the altered copy, so calls can be nested:
// withPct(withAbs(change(u"clear"), 12), 50) carries both figures and leaves nothing shared
// between rows.
GrowthChange withPct(GrowthChange change, double pct)
{
    change.pct = pct;
    return change;
}

GrowthChange withAbs(GrowthChange change, double abs)
{
    change.abs = abs;
    return change;
}

// The figure is already in percentage points: 0.42 reads as "0.42 percentage points". The previous
// value below is a raw metric value instead, so under a percent unit 0.031 reads as 3.1%.
GrowthChange withPp(GrowthChange change, double pp)
{
    change.pp = pp;
    return change;
}

GrowthChange withPrevious(GrowthChange change, double previous)
{
    change.previousValue = previous;
    return change;
}

} // namespace

TEST(ChangeWording, NoWordsWithoutAKnownChange)
{
    PortfolioMetric withoutGrowth;
    withoutGrowth.metricKey = u"signups"_s;
    EXPECT_EQ(ChangeWording::words(withoutGrowth, u"USD"_s, enUS), std::nullopt);

    // Growth is present here but holds no change, only its text. That text alone must not produce
    // a headline.
    PortfolioMetric withoutChange = withoutGrowth;
    withoutChange.growth = PortfolioGrowth{std::nullopt, u"increase"_s};
    EXPECT_EQ(ChangeWording::words(withoutChange, u"USD"_s, enUS), std::nullopt);

    // Each state comes with a pct of 5, so a missing result can only be due to the state. Matching
    // is exact: neither letter case nor a leading blank is forgiven, unlike the shape, which is
    // trimmed.
    for (const char16_t* state : {u"Clear", u"unknown", u" clear", u""}) {
        EXPECT_EQ(ChangeWording::words(metricWith(withPct(change(state), 5)), u"USD"_s, enUS), std::nullopt)
            << QString::fromUtf16(state).toStdString();
    }
}

TEST(ChangeWording, HeadlineAndToneByShapeSignAndState)
{
    const QString rate = u"rate"_s;
    const QString stock = u"stock"_s;
    const QString percent = u"percent"_s;
    struct Case
    {
        const char* name;
        PortfolioMetric metric;
        QString text;
        Tone tone;
    };
    // The state picks the marking. A clear change has an arrow and is the only one with a tone
    // other than neutral; noise has "~" and a plus or minus; small_base has a bare signed figure
    // and shows "—" for a lone pct; provisional has an arrow but stays neutral. Negative figures
    // here use the typographic minus, not the hyphen that MetricFormatter::format writes, so the
    // two must not be swapped when rows are edited.
    const Case cases[] = {
        // clear: the tone follows the metric's direction (unknown counts as higher-is-better).
        {"rise, higher is better", metricWith(withPct(change(u"clear"), 12.34)), u"▲ 12%"_s, Tone::improving},
        {"rise, direction unknown", metricWith(withPct(change(u"clear"), 12.34), u"page_views"_s), u"▲ 12%"_s,
         Tone::improving},
        {"fall, higher is better", metricWith(withPct(change(u"clear"), -12.34)), u"▼ 12%"_s, Tone::worsening},
        {"fall, lower is better", metricWith(withPct(change(u"clear"), -12.34), u"churn"_s), u"▼ 12%"_s,
         Tone::improving},
        {"rise, lower is better", metricWith(withPct(change(u"clear"), 12.34), u"churn"_s), u"▲ 12%"_s,
         Tone::worsening},
        {"no figures", metricWith(change(u"clear")), u"— 0%"_s, Tone::neutral},
        {"flow prefers pct to abs", metricWith(withAbs(withPct(change(u"clear"), 5.26), 40)), u"▲ 5.3%"_s,
         Tone::improving},
        {"flow falls back to abs", metricWith(withAbs(change(u"clear"), -40)), u"▼ 40"_s, Tone::worsening},
        {"stock shows abs", metricWith(withAbs(change(u"clear", stock), -250), u"mrr"_s, u"usd"_s), u"▼ $250"_s,
         Tone::worsening},
        {"stock takes its sign from pct",
         metricWith(withPct(withAbs(change(u"clear", stock), -250), 3), u"mrr"_s, u"usd"_s), u"▲ $250"_s,
         Tone::improving},
        {"stock falls back to pct", metricWith(withPct(change(u"clear", stock), -0.456)), u"▼ 0.46%"_s,
         Tone::worsening},
        {"rate from the previous value",
         metricWith(withPrevious(withPp(change(u"clear", rate), 0.42), 0.031), u"conversion_rate"_s, percent),
         u"▲ from 3.1%"_s, Tone::improving},
        {"rate in points", metricWith(withPp(change(u"clear", rate), 0.42), u"conversion_rate"_s, percent),
         u"▲ 0.42 percentage points"_s, Tone::improving},
        {"rate takes its sign from pp only",
         metricWith(withPct(withPp(change(u"clear", rate), -1.26), 30), u"conversion_rate"_s, percent),
         u"▼ 1.3 percentage points"_s, Tone::worsening},
        {"shape trimmed", metricWith(withPp(change(u"clear", u" rate "_s), 0.42)), u"▲ 0.42 percentage points"_s,
         Tone::improving},
        {"shape case-sensitive", metricWith(withPct(withPp(change(u"clear", u"Rate"_s), 0.42), -3.1)), u"▼ 3.1%"_s,
         Tone::worsening},
        {"empty shape falls back to the definition",
         metricWith(withPct(withAbs(change(u"clear", u" "_s), 12), 50), u"signups"_s, u"count"_s, stock), u"▲ 12"_s,
         Tone::improving},
        // noise
        {"noise signed with a minus sign", metricWith(withPct(change(u"noise"), -0.5)), u"~ −0.5%"_s, Tone::neutral},
        {"noise signed with a plus", metricWith(withPct(change(u"noise"), 2.04)), u"~ +2%"_s, Tone::neutral},
        {"noise of zero", metricWith(withPct(change(u"noise"), 0)), u"~ 0%"_s, Tone::neutral},
        {"noise without figures", metricWith(change(u"noise")), u"~ 0%"_s, Tone::neutral},
        {"noise of a rate", metricWith(withPrevious(withPp(change(u"noise", rate), -0.2), 0.031), u"cr"_s, percent),
         u"~ from 3.1%"_s, Tone::neutral},
        // small_base
        {"small base, abs", metricWith(withAbs(change(u"small_base"), 3)), u"+3"_s, Tone::neutral},
        {"small base, negative abs", metricWith(withAbs(change(u"small_base"), -3)), u"−3"_s, Tone::neutral},
        {"small base, pct alone", metricWith(withPct(change(u"small_base"), 40)), u"—"_s, Tone::neutral},
        {"small base, rate in points", metricWith(withPp(change(u"small_base", rate), -0.5)),
         u"−0.5 percentage points"_s, Tone::neutral},
        {"small base, rate from",
         metricWith(withPrevious(withPp(change(u"small_base", rate), 1), 0.031), u"cr"_s, percent), u"from 3.1%"_s,
         Tone::neutral},
        {"small base, rate without figures", metricWith(change(u"small_base", rate)), u"—"_s, Tone::neutral},
        // the rest
        {"new", metricWith(withPct(change(u"new"), 100)), u"new"_s, Tone::neutral},
        {"provisional of zero", metricWith(withPct(change(u"provisional"), 0)), u"0%"_s, Tone::neutral},
        {"provisional rise", metricWith(withPct(change(u"provisional"), 4)), u"▲ 4%"_s, Tone::neutral},
        {"provisional without figures", metricWith(change(u"provisional")), u"—"_s, Tone::neutral},
        {"not comparable", metricWith(withPct(change(u"not_comparable"), 12)), u"—"_s, Tone::neutral},
    };
    for (const Case& c : cases) {
        const auto words = ChangeWording::words(c.metric, u"USD"_s, enUS);
        // A fatal check, because the lines below dereference the optional. The first row without
        // words ends the whole test, and later rows are not tried.
        ASSERT_TRUE(words) << c.name;
        EXPECT_EQ(words->text, c.text) << c.name;
        EXPECT_EQ(words->tone, c.tone) << c.name;
    }
}

// The help line joins "current vs previous" to the words for the state, and leaves the comparison
// out unless both values are known. The previous value is also reported by itself, independent of
// that comparison.
TEST(ChangeWording, HelpAndPrevious)
{
    GrowthChange both = withPrevious(withPct(change(u"clear"), 35.48), 0.031);
    // Set directly, as no builder covers it. With the percent unit, 0.042 and 0.031 become "4.2%
    // vs 3.1%"; the pct of 35.48 plays no part in the help line.
    both.currentValue = 0.042;
    const auto full = ChangeWording::words(metricWith(both, u"signup_rate"_s, u"percent"_s), u"USD"_s, enUS);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->help, u"4.2% vs 3.1% · clear change"_s);
    EXPECT_EQ(full->previous, u"3.1%"_s);

    // Only the previous value: no comparison, but the previous value is still told.
    const auto previousOnly =
        ChangeWording::words(metricWith(withPrevious(change(u"noise"), 1200), u"mrr"_s, u"currency"_s), u"eur"_s, enUS);
    ASSERT_TRUE(previousOnly);
    EXPECT_EQ(previousOnly->help, u"within day-to-day noise"_s);
    EXPECT_EQ(previousOnly->previous, u"€1,200"_s);

    const auto none = ChangeWording::words(metricWith(change(u"new")), u"USD"_s, enUS);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->help, u"nothing in the previous period"_s);
    EXPECT_EQ(none->previous, std::nullopt);

    // The metric's own unit, eur, wins over the USD passed in, and the locale changes separators
    // and the place of the sign: 1136.9 is rounded to 1.137 and 5.26 to 5,3.
    GrowthChange german = withPrevious(withPct(change(u"clear"), -5.26), 1200);
    german.currentValue = 1136.9;
    const auto inGerman = ChangeWording::words(metricWith(german, u"mrr"_s, u"eur"_s), u"USD"_s, deDE);
    ASSERT_TRUE(inGerman);
    EXPECT_EQ(inGerman->text, u"▼ 5,3%"_s);
    EXPECT_EQ(inGerman->help, u"1.137 € vs 1.200 € · clear change"_s);
}

// The size check and the six lookups together pin the exact set of states. A new state has to be
// added to this list and the count raised.
TEST(ChangeWording, EveryStateHasWords)
{
    const auto& words = ChangeWording::stateWords();
    EXPECT_EQ(words.size(), 6);
    for (const char16_t* state : {u"clear", u"noise", u"small_base", u"new", u"not_comparable", u"provisional"}) {
        EXPECT_TRUE(words.contains(QString::fromUtf16(state)));
    }
}

// Reads comparisonAvailable and deltaPercent from the metric itself, not its growth change. The
// sign becomes an arrow and the figure keeps at most one fraction digit at any size: 1234.56 gives
// "↑1,234.6%", where percentText would drop the fraction. An unavailable comparison or a figure
// that is not finite gives no text at all.
TEST(MetricFormatter, DeltaWithArrow)
{
    struct Case
    {
        bool comparisonAvailable;
        double deltaPercent;
        QLocale locale;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {true, -3.04, enUS, u"↓3%"_s},
        {true, 0, enUS, u"→0%"_s},
        {true, 12.46, enUS, u"↑12.5%"_s},
        {true, 1234.56, enUS, u"↑1,234.6%"_s},
        {true, 12.46, deDE, u"↑12,5%"_s},
        {false, 12.46, enUS, std::nullopt},
        {true, std::nan(""), enUS, std::nullopt},
        {true, std::numeric_limits<double>::infinity(), enUS, std::nullopt},
        {true, -std::numeric_limits<double>::infinity(), enUS, std::nullopt},
    };
    for (const Case& c : cases) {
        PortfolioMetric metric;
        metric.metricKey = u"signups"_s;
        metric.comparisonAvailable = c.comparisonAvailable;
        metric.deltaPercent = c.deltaPercent;
        EXPECT_EQ(MetricFormatter::delta(metric, c.locale), c.expected) << c.deltaPercent;
    }
}

// The sign is dropped, since callers show direction separately. 0.456 keeps two fraction digits,
// 5.26 one and 12.7 none. Trailing zeros go too, so 0.999 reads "1%" and 9.96, rounded up to 10.0,
// reads "10%".
TEST(ChangeWording, PercentTextHasFewerDigitsAsItGrows)
{
    struct Case
    {
        double percent;
        QLocale locale;
        QString expected;
    };
    const Case cases[] = {
        {0.456, enUS, u"0.46%"_s}, {-0.456, enUS, u"0.46%"_s}, {5.26, enUS, u"5.3%"_s}, {-5.26, enUS, u"5.3%"_s},
        {12.7, enUS, u"13%"_s},    {0.999, enUS, u"1%"_s},     {9.96, enUS, u"10%"_s},  {1234.4, enUS, u"1,234%"_s},
        {0, enUS, u"0%"_s},        {5.26, deDE, u"5,3%"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChangeWording::percentText(c.percent, c.locale), c.expected) << c.percent;
    }
}
