/*
 * Checks the functions that turn events, notes, dashboards, live results and work items into the
 * rows and words a popover shows. The tests build their input with the fixtures, call PopoverModel
 * or PopoverTodaySummary and compare exact text, order and rounding, so a change of wording there
 * has to be made here too. Time and zone are passed in as arguments, so the expected days do not
 * depend on when the tests run. The activity tests build on one another: activityRows makes the
 * list that activityDays groups and todayCounts counts, so a change to its filter or order shows
 * up in several of them.
 */
#include "popover/PopoverModel.h"

#include "PopoverFixtures.h"
#include "popover/PopoverTodaySummary.h"

#include <gtest/gtest.h>

using namespace popoverfixtures;

namespace {

// The projects that count as known. An event of a project that is not in this map gets no row, and
// several tests use p9 for that, so adding p9 here would break them.
const QHash<QString, QString> names{{u"p1"_s, u"Acme"_s}, {u"p2"_s, u"Bolt"_s}};

// Reduces rows to their ids in order, so that tests about selection and order need not spell out
// every field of a row.
QStringList ids(const QList<PopoverActivityRow>& rows)
{
    QStringList out;
    for (const auto& row : rows) {
        out.append(row.id);
    }
    return out;
}

// Builds an event about a data source. Provider and label are optional because an absent value, a
// blank one and one with stray spaces are separate cases in the tests below.
ActivityEvent source(const QString& id, const QString& projectID, const QString& kind, double hours,
                     std::optional<QString> provider, std::optional<QString> label = {})
{
    ActivityEvent e = event(id, projectID, kind, hoursAgo(hours));
    e.provider = std::move(provider);
    e.label = std::move(label);
    return e;
}

TEST(PopoverActivityRows, CapsAtThirtyNewestFirstKeepingTiesInOrder)
{
    QList<ActivityEvent> events;
    // Integer division makes e0 and e1 both 40 hours old and e38 and e39 both 21 hours old. The
    // forty events thus form twenty pairs, given oldest first, the reverse of the expected order.
    for (int i = 0; i < 40; ++i) {
        // Pairs share a time; the later pair in the list is newer.
        events.append(event(u"e%1"_s.arg(i), u"p1"_s, u"signup"_s, hoursAgo(40 - i / 2)));
    }
    // Neither of these counts toward the thirty.
    events.append(event(u"unknownProject"_s, u"p9"_s, u"signup"_s, hoursAgo(0)));
    // Both extra events are newer than every pair. If the cap were applied before the filter, they
    // would take two of the thirty places and e10 and e11 would drop out.
    events.append(event(u"unknownKind"_s, u"p1"_s, u"page_view"_s, hoursAgo(0)));

    const auto rows = PopoverModel::activityRows(events, names, enUS);
    ASSERT_EQ(rows.size(), 30);
    QStringList expected;
    // Runs from pair 19 (e38, e39) down to pair 5 (e10, e11), fifteen pairs for thirty rows.
    // Within a pair the lower number stays first, as in the input, which an unstable sort could
    // break.
    for (int pair = 19; expected.size() < 30; --pair) {
        expected << u"e%1"_s.arg(pair * 2) << u"e%1"_s.arg(pair * 2 + 1);
    }
    EXPECT_EQ(ids(rows), expected);
}

TEST(PopoverActivityRows, FillsEachRow)
{
    ActivityEvent paid = event(u"a"_s, u"p1"_s, u"payment_failed"_s, hoursAgo(1));
    paid.amount = 12;
    paid.currency = u"usd"_s;
    // The acquisition source wins over the channel, so "email" does not appear. It is trimmed, its
    // underscore becomes a space and its words are capitalised: " google_ads " turns into "Google
    // Ads".
    paid.acquisitionSource = u" google_ads "_s;
    paid.channel = u"email"_s;
    ActivityEvent signup = event(u"b"_s, u"p2"_s, u"signup"_s, hoursAgo(2));
    // A blank acquisition source counts as none, so the channel is used instead and linked_in
    // becomes "Linked In".
    signup.acquisitionSource = u"  "_s;
    signup.channel = u"linked_in"_s;
    const ActivityEvent recovered = source(u"c"_s, u"p1"_s, u"source_recovered"_s, 3, u"shopify"_s);
    // With neither a provider nor a label, the title falls back to "A source".
    const ActivityEvent stopped = source(u"d"_s, u"p2"_s, u"source_failed"_s, 4, std::nullopt);

    const auto rows = PopoverModel::activityRows({stopped, signup, recovered, paid}, names, enUS);
    // The input is 4, 2, 3 and 1 hours old, so this comparison covers sorting as well. The last
    // field is true for the failed payment and the stopped source, and false for the sign-up and
    // the recovery.
    const QList<PopoverActivityRow> expected{
        {u"a"_s, u"p1"_s, u"Acme"_s, u"Failed payment $12.00"_s, u"from Google Ads"_s,
         QDateTime::fromMSecsSinceEpoch(hoursAgo(1), Qt::UTC), true},
        {u"b"_s, u"p2"_s, u"Bolt"_s, u"Sign-up completed"_s, u"from Linked In"_s,
         QDateTime::fromMSecsSinceEpoch(hoursAgo(2), Qt::UTC), false},
        {u"c"_s, u"p1"_s, u"Acme"_s, u"Shopify syncing again"_s, std::nullopt,
         QDateTime::fromMSecsSinceEpoch(hoursAgo(3), Qt::UTC), false},
        {u"d"_s, u"p2"_s, u"Bolt"_s, u"A source stopped syncing"_s, std::nullopt,
         QDateTime::fromMSecsSinceEpoch(hoursAgo(4), Qt::UTC), true},
    };
    EXPECT_EQ(rows, expected);
}

TEST(PopoverActivityRows, OneRowPerSourceAndProjectWithItsNewestStopOrResume)
{
    // Stops and recoveries fold by project and source, and the newest wins wherever it stands in
    // the list. For stripe in p1 the ages are 5, 2 and 3 hours, so the recovery at 2 hours is
    // kept. Providers are trimmed before they are compared, which puts " stripe " in the same
    // group; p2 keeps its own row.
    const QList<ActivityEvent> events{
        source(u"stopOld"_s, u"p1"_s, u"source_failed"_s, 5, u"stripe"_s),
        source(u"resumed"_s, u"p1"_s, u"source_recovered"_s, 2, u"stripe"_s),
        source(u"stopNew"_s, u"p1"_s, u"source_failed"_s, 3, u" stripe "_s),
        source(u"otherProject"_s, u"p2"_s, u"source_failed"_s, 4, u"stripe"_s),
        // Without a provider the label as given names the source; a blank provider counts as none.
        source(u"labelled"_s, u"p1"_s, u"source_failed"_s, 6, u" "_s, u"Shop"_s),
        source(u"labelledAgain"_s, u"p1"_s, u"source_failed"_s, 7, std::nullopt, u"Shop"_s),
        source(u"labelSpaced"_s, u"p1"_s, u"source_failed"_s, 8, std::nullopt, u"Shop "_s),
        source(u"anonymous"_s, u"p1"_s, u"source_failed"_s, 9, std::nullopt),
        source(u"anonymousAgain"_s, u"p1"_s, u"source_recovered"_s, 10, std::nullopt),
        // Other kinds are never folded together.
        event(u"pay1"_s, u"p1"_s, u"payment"_s, hoursAgo(11)),
        event(u"pay2"_s, u"p1"_s, u"payment"_s, hoursAgo(12)),
    };
    // Eleven events leave seven rows. "Shop " stays apart from "Shop" because labels, unlike
    // providers, are compared with their spaces. The two events without any name fold together, so
    // having no name acts as a key of its own within the project.
    EXPECT_EQ(ids(PopoverModel::activityRows(events, names, enUS)),
              (QStringList{u"resumed"_s, u"otherProject"_s, u"labelled"_s, u"labelSpaced"_s, u"anonymous"_s, u"pay1"_s,
                           u"pay2"_s}));
}

TEST(PopoverActivityDays, GroupsConsecutiveRowsByDayInTheZone)
{
    // Reads date and time as New York wall-clock time and stores them as milliseconds since the
    // epoch. Those carry no zone, so activityDays has to be given the zone to find the day again.
    const auto at = [](QDate date, QTime time) {
        return event(u"%1 %2"_s.arg(date.toString(Qt::ISODate), time.toString()), u"p1"_s, u"signup"_s,
                     QDateTime(date, time, newYork).toMSecsSinceEpoch());
    };
    const QDate today = now.date();
    // 23:30 yesterday in New York is already today in UTC: the zone decides.
    const QList<ActivityEvent> events{
        at(today, QTime(14, 0)),
        at(today, QTime(0, 5)),
        at(today.addDays(-1), QTime(23, 30)),
        at(today.addDays(-1), QTime(1, 0)),
        at(today.addDays(-2), QTime(12, 0)),
        at(today.addDays(-9), QTime(12, 0)),
    };
    auto rows = PopoverModel::activityRows(events, names, enUS);
    // Hand-made input: a row of today after older ones opens a new group.
    rows.append(rows.first());

    // Grouping compares a row only with the group just before it. The repeated row therefore does
    // not join the first "Today", and the days without events between 2 and 9 days ago produce no
    // empty groups.
    const auto days = PopoverModel::activityDays(rows, now, newYork, enUS);
    QStringList labels;
    QList<qsizetype> sizes;
    for (const auto& day : days) {
        labels.append(day.label);
        sizes.append(day.rows.size());
    }
    EXPECT_EQ(labels, (QStringList{u"Today"_s, u"Yesterday"_s, u"Tuesday, December 15"_s, u"Tuesday, December 8"_s,
                                   u"Today"_s}));
    // The seven rows split into 14:00 with 00:05, 23:30 with 01:00, one for each of the two older
    // days, and the repeated row.
    EXPECT_EQ(sizes, (QList<qsizetype>{2, 2, 1, 1, 1}));

    // "Yesterday" follows the given time, not the machine's clock.
    const auto later = PopoverModel::activityDays(rows.mid(0, 2), now.addDays(1), newYork, enUS);
    // mid(0, 2) holds just the two events of today, so moving the given time on by a day must
    // rename their group without splitting it.
    ASSERT_EQ(later.size(), 1);
    EXPECT_EQ(later.first().label, u"Yesterday"_s);
}

TEST(PopoverNimbraLine, ShowsCurrentNotesWithAnActionLabel)
{
    const qint64 at = now.toMSecsSinceEpoch();
    EXPECT_EQ(PopoverModel::nimbraLine({}, now), std::nullopt);
    // Three of the seven notes qualify: spaceLabel, zeroExpiry and negativeExpiry. A note that
    // expires exactly at the given time is already over, while one that expires a millisecond
    // later still counts. An expiry of zero or less means none. A single space is accepted as a
    // label, but an empty or absent one is not.
    const QList<NimbraNote> notes{
        note(u"expired"_s, u"p1"_s, at - 1, u"Fix"_s),
        note(u"expiresNow"_s, u"p1"_s, at, u"Fix"_s),
        note(u"noAction"_s, u"p1"_s, std::nullopt, std::nullopt),
        note(u"emptyLabel"_s, u"p1"_s, std::nullopt, u""_s),
        note(u"spaceLabel"_s, u"p1"_s, at + 1, u" "_s),
        note(u"zeroExpiry"_s, u"p1"_s, 0, u"Fix"_s),
        note(u"negativeExpiry"_s, u"p1"_s, -5, u"Fix"_s),
    };
    const auto line = PopoverModel::nimbraLine(notes, now);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->note.id, u"spaceLabel"_s);
    // The first qualifying note in list order is shown, and this counts the others: 3 - 1 = 2.
    EXPECT_EQ(line->more, 2);

    NimbraNote withoutLabel = note(u"x"_s, u"p1"_s, std::nullopt, std::nullopt);
    // A link without a label is not enough for a line. The expired note next to it shows that a
    // list with no usable note gives nullopt, just as an empty list does.
    withoutLabel.action = NimbraNote::Action{std::nullopt, u"https://example.com"_s};
    EXPECT_EQ(PopoverModel::nimbraLine({withoutLabel, notes.first()}, now), std::nullopt);
}

TEST(PopoverRangeWords, WordsDayKeysAndKeepsOthers)
{
    struct Case
    {
        QString key;
        QString range;
        QString comparison;
        std::optional<int> days;
    };
    // A day key is digits and a lower-case d, with a value of at least 1 that fits an int. 007d is
    // read as the number 7, so the words lose the zeros, while 99999999999 exceeds the int maximum
    // of 2147483647. The rejected keys come back unchanged as words and have no day count, so an
    // unknown key is shown as it is rather than as a wrong range.
    const Case cases[] = {
        {u"1d"_s, u"Yesterday"_s, u"Yesterday vs the day before"_s, 1},
        {u"7d"_s, u"Last 7 days"_s, u"Last 7 days vs the 7 before"_s, 7},
        {u"90d"_s, u"Last 90 days"_s, u"Last 90 days vs the 90 before"_s, 90},
        {u"007d"_s, u"Last 7 days"_s, u"Last 7 days vs the 7 before"_s, 7},
        {u"0d"_s, u"0d"_s, u"0d"_s, std::nullopt},
        {u"d"_s, u"d"_s, u"d"_s, std::nullopt},
        {u"7"_s, u"7"_s, u"7"_s, std::nullopt},
        {u"month"_s, u"month"_s, u"month"_s, std::nullopt},
        {u"-3d"_s, u"-3d"_s, u"-3d"_s, std::nullopt},
        {u"+3d"_s, u"+3d"_s, u"+3d"_s, std::nullopt},
        {u" 3d"_s, u" 3d"_s, u" 3d"_s, std::nullopt},
        {u"7D"_s, u"7D"_s, u"7D"_s, std::nullopt},
        {u"99999999999d"_s, u"99999999999d"_s, u"99999999999d"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        // Adds the key to any failure message, as the checks in the loop would otherwise not say
        // which case failed.
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(PopoverModel::rangeWords(c.key), c.range);
        EXPECT_EQ(PopoverModel::comparisonWords(c.key), c.comparison);
        EXPECT_EQ(PopoverModel::rangeDays(c.key), c.days);
    }
}

TEST(PopoverNoun, LabelElseKeyLowerCasedUnlessAnAcronym)
{
    // Replaces the definition with one that holds only the label, so each call decides whether the
    // label or the key supplies the noun.
    const auto withLabel = [](std::optional<QString> label, const QString& key = u"mrr_total"_s) {
        PortfolioMetric m = metric(key, 1);
        m.definition = PortfolioKPIDefinition{std::move(label), std::nullopt, std::nullopt};
        return m;
    };
    // The label is trimmed before its case is judged: " MRR " keeps its capitals as an acronym,
    // while "Sign Ups" is lower-cased.
    EXPECT_EQ(PopoverModel::noun(withLabel(u" MRR "_s)), u"MRR"_s);
    EXPECT_EQ(PopoverModel::noun(withLabel(u"Sign Ups"_s)), u"sign ups"_s);
    // A blank label counts as none, so the key is used with its underscore turned into a space.
    // The two checks after this one apply the acronym rule to the key as well.
    EXPECT_EQ(PopoverModel::noun(withLabel(u"  "_s, u"signup_rate"_s)), u"signup rate"_s);
    EXPECT_EQ(PopoverModel::noun(metric(u"MRR"_s, 1)), u"MRR"_s);
    EXPECT_EQ(PopoverModel::noun(metric(u"page_views"_s, 1)), u"page views"_s);
}

// Gives a metric a shape on its definition, its growth or both; nullopt leaves that side as it
// was. A growth shape brings a whole change with it, and its pct of 12 is what makes the first
// project's tone improving in the next test.
PortfolioMetric shaped(PortfolioMetric m, std::optional<QString> definitionShape, std::optional<QString> growthShape)
{
    if (definitionShape) {
        m.definition = PortfolioKPIDefinition{std::nullopt, std::nullopt, definitionShape};
    }
    if (growthShape) {
        GrowthChange change;
        change.state = u"clear"_s;
        change.shape = growthShape;
        change.pct = 12;
        m.growth = PortfolioGrowth{change, std::nullopt};
    }
    return m;
}

TEST(PopoverProjectRows, FollowTheOrderAndFillFromMetricAndLiveResult)
{
    // The primary metric carries the value 50 but is built with false as its last argument, and
    // its row is expected to show a dash. The row must not switch to signups merely because that
    // metric has a value to show.
    ProjectDashboard stale = dashboard(u"p3"_s, u"Cask"_s, {metric(u"mrr"_s, 50, {}, false), metric(u"signups"_s, 4)});
    stale.portfolio->primaryMetricKey = u"mrr"_s;
    const QList<ProjectDashboard> projects{
        dashboard(u"p1"_s, u"Acme"_s, {shaped(metric(u"signups"_s, 1234, {1, 2, 3}), u" stock "_s, u"flow"_s)},
                  u"https://acme.test/icon.png"_s),
        dashboard(u"p2"_s, u"Bolt"_s),
        stale,
        dashboard(u"p1"_s, u"Acme again"_s),
        dashboard(u"p4"_s, u"Dune"_s, {shaped(metric(u"visitors"_s, 9), u"  "_s, u"event"_s)}),
        dashboard(u"p5"_s, u"Echo"_s, {shaped(metric(u"visitors"_s, 9), std::nullopt, u" Flow"_s)}),
        dashboard(u"p6"_s, u"Fern"_s, {metric(u"visitors"_s, 9)}),
        dashboard(u"unordered"_s, u"Gone"_s, {metric(u"visitors"_s, 9)}),
    };
    // Page titles are trimmed, and a blank one gives way to the path, so p2 shows /blog. For p1
    // the first page in the list is the one shown.
    const QMap<QString, LiveTrafficResult> live{
        {u"p1"_s, liveResult(u"p1"_s, 7, {{u"/pricing"_s, u"  Pricing "_s, 3}, {u"/"_s, u"Home"_s, 2}})},
        {u"p2"_s, liveResult(u"p2"_s, 2, {{u"/blog"_s, u" "_s, 1}})},
    };
    // The order decides both which projects appear and where. "missing" has no dashboard and is
    // skipped, and "unordered" has one but is not listed here, so seven ids give six rows. p1 has
    // two dashboards and the first supplies the row.
    const QList<QString> order{u"p2"_s, u"missing"_s, u"p1"_s, u"p3"_s, u"p4"_s, u"p5"_s, u"p6"_s};

    const auto rows = PopoverModel::projectRows(projects, order, live, true, {}, enUS);
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0].id, u"p2"_s);
    EXPECT_EQ(rows[0].online, 2);
    EXPECT_EQ(rows[0].topPage, u"/blog"_s);
    // A project without any metric counts as a flow with nothing to draw.
    EXPECT_EQ(rows[0].noun, std::nullopt);
    EXPECT_EQ(rows[0].value, std::nullopt);
    EXPECT_EQ(rows[0].change, std::nullopt);
    EXPECT_TRUE(rows[0].trend.isEmpty());
    EXPECT_TRUE(rows[0].trendIsFlow);

    EXPECT_EQ(rows[1].name, u"Acme"_s);
    EXPECT_EQ(rows[1].faviconURL, u"https://acme.test/icon.png"_s);
    EXPECT_EQ(rows[1].online, 7);
    EXPECT_EQ(rows[1].topPage, u"Pricing"_s);
    EXPECT_EQ(rows[1].noun, u"signups"_s);
    EXPECT_EQ(rows[1].value, u"1.2K"_s);
    ASSERT_TRUE(rows[1].change);
    EXPECT_EQ(rows[1].change->tone, ChangeWords::Tone::improving);
    EXPECT_EQ(rows[1].trend, (QList<double>{1, 2, 3}));
    // The definition's shape wins over the growth's.
    EXPECT_FALSE(rows[1].trendIsFlow);

    // Live read but no result for the project: 0 online, no top page.
    EXPECT_EQ(rows[2].online, 0);
    EXPECT_EQ(rows[2].topPage, std::nullopt);
    EXPECT_EQ(rows[2].noun, u"mrr"_s);
    EXPECT_EQ(rows[2].value, u"—"_s);

    EXPECT_TRUE(rows[3].trendIsFlow);  // blank definition shape, growth "event"
    EXPECT_FALSE(rows[4].trendIsFlow); // growth " Flow": shapes compare exactly
    EXPECT_TRUE(rows[5].trendIsFlow);  // no shape at all

    // The same live map is passed, but marked as not read. The online count becomes unknown
    // instead of 0, while the top page is still taken from the map.
    const auto unread = PopoverModel::projectRows(projects, order, live, false, {}, enUS);
    EXPECT_EQ(unread[0].online, std::nullopt);
    EXPECT_EQ(unread[0].topPage, u"/blog"_s);
}

TEST(PopoverProjectRows, TakeThePreferredMetric)
{
    const QList<ProjectDashboard> projects{
        dashboard(u"p1"_s, u"Acme"_s, {metric(u"signups"_s, 3), metric(u"visitors"_s, 40)})};
    // The preference is asked per project id and may answer nullopt. An empty function must be
    // accepted in its place, as the last check does, and then the first metric is used.
    const auto preferring = [](const QString& id) -> std::optional<QString> {
        return id == u"p1" ? std::optional<QString>(u"visitors"_s) : std::nullopt;
    };
    EXPECT_EQ(PopoverModel::projectRows(projects, {u"p1"_s}, {}, false, preferring, enUS).first().noun, u"visitors"_s);
    EXPECT_EQ(PopoverModel::projectRows(projects, {u"p1"_s}, {}, false, {}, enUS).first().noun, u"signups"_s);
}

TEST(PopoverTodayCounts, CountsListedEventsOfTheDayInTheZone)
{
    // Midnight itself belongs to the new day and the millisecond before it to the old one, so
    // event b counts and event c does not.
    const qint64 midnight = QDateTime(now.date(), QTime(0, 0), newYork).toMSecsSinceEpoch();
    QList<ActivityEvent> events{
        event(u"a"_s, u"p1"_s, u"signup"_s, hoursAgo(1)),
        event(u"b"_s, u"p1"_s, u"signup"_s, midnight),
        event(u"c"_s, u"p1"_s, u"payment"_s, midnight - 1),
        event(u"d"_s, u"p9"_s, u"payment"_s, hoursAgo(1)), // not listed: unknown project
        event(u"e"_s, u"p2"_s, u"source_failed"_s, hoursAgo(2)),
    };
    const auto rows = PopoverModel::activityRows(events, names, enUS);
    // The rows are a, e, b and c, newest first. Event d has no row, so its payment stays out of
    // the text although it happened today.
    EXPECT_EQ(PopoverModel::todayCounts(rows, events, now, newYork), u"2 sign-ups, 1 source stopped"_s);
    // Only c, from the day before, is left in the rows. The full event list is still passed, which
    // shows that the rows decide what is counted.
    EXPECT_EQ(PopoverModel::todayCounts(rows.mid(3), events, now, newYork), std::nullopt);
    EXPECT_EQ(PopoverModel::todayCounts({}, events, now, newYork), std::nullopt);
}

TEST(PopoverWorkLine, CountsAndTheOldestAge)
{
    struct Case
    {
        QList<std::optional<qint64>> created;
        QString line;
    };
    // Age is counted in full 24-hour steps, not calendar days: 23.99 hours is still "today", 36
    // hours is 1 day and 73 hours is 3 days. Items whose creation time is missing, zero or
    // negative add to the count but not to the age. A time in the future reads as "today".
    const Case cases[] = {
        {{}, u"0 waiting for your approval"_s},
        {{std::nullopt, 0, -5}, u"3 waiting for your approval"_s},
        {{hoursAgo(10)}, u"1 waiting for your approval · oldest today"_s},
        {{hoursAgo(23.99)}, u"1 waiting for your approval · oldest today"_s},
        {{hoursAgo(36), hoursAgo(2)}, u"2 waiting for your approval · oldest 1 day"_s},
        {{hoursAgo(2), 0, hoursAgo(24 * 3 + 1)}, u"3 waiting for your approval · oldest 3 days"_s},
        {{hoursAgo(-30)}, u"1 waiting for your approval · oldest today"_s},
    };
    for (const Case& c : cases) {
        QList<WorkItem> items;
        for (const auto& created : c.created) {
            items.append(workItem(u"w%1"_s.arg(items.size()), u"p1"_s, created));
        }
        EXPECT_EQ(PopoverModel::workLine(items, now), c.line);
    }
    EXPECT_EQ(PopoverModel::oldestWords({}, now), std::nullopt);
}

TEST(PopoverChangeSummary, TalliesTones)
{
    const auto row = [](std::optional<ChangeWords::Tone> tone) {
        PopoverProjectRow r;
        if (tone) {
            r.change = ChangeWords{u"x"_s, *tone, {}, {}};
        }
        return r;
    };
    using Tone = ChangeWords::Tone;
    // The totals are two improving, one worsening and two others: a row without any change is
    // tallied together with the neutral one.
    EXPECT_EQ(PopoverModel::changeSummary({row(Tone::improving), row(Tone::worsening), row(Tone::improving),
                                           row(Tone::neutral), row(std::nullopt)}),
              (PopoverModel::ChangeSummary{2, 1, 2}));
}

// Makes the value of one project, or the metric's total when the id is nullopt.
PortfolioTodaySeries series(std::optional<QString> projectID, double value, bool available = true)
{
    return PortfolioTodaySeries{std::move(projectID), available, value, {}, std::nullopt};
}

TEST(PopoverTodaySummaryTest, SumsWatchedSeriesOrTakesTheTotalWhenItCoversThem)
{
    // Absent data gives nullopt, whereas data without a watched project gives a summary with an
    // empty list of figures, as the end of this test checks.
    EXPECT_EQ(PopoverTodaySummary::make(std::nullopt, {}), std::nullopt);

    PortfolioToday today;
    today.asOf = hoursAgo(0.1);
    // "visitors" occurs twice, and the first entry has to be the one used: the second holds only
    // p9 and would leave no figure. "pageviews" has a value for a watched project but yields no
    // figure.
    today.metrics = {
        PortfolioTodayMetric{
            u"visitors"_s, {series(u"p1"_s, 10), series(u"p2"_s, 20), series(u"p3"_s, 30)}, series(std::nullopt, 100)},
        PortfolioTodayMetric{u"pageviews"_s, {series(u"p1"_s, 99)}, std::nullopt},
        PortfolioTodayMetric{u"signups"_s, {series(u"p1"_s, 2), series(u"p2"_s, 5, false)}, series(std::nullopt, 7)},
        PortfolioTodayMetric{u"visitors"_s, {series(u"p9"_s, 4)}, std::nullopt},
    };
    using Figure = PopoverTodaySummary::Figure;
    const auto some = PopoverTodaySummary::make(today, {u"p1"_s, u"p2"_s});
    ASSERT_TRUE(some);
    EXPECT_EQ(some->asOf, QDateTime::fromMSecsSinceEpoch(today.asOf, Qt::UTC));
    // Visitors: p3 unwatched, so the sum; sign-ups: p2's series is unavailable, so its ids differ from the
    // watched ones and the sum of p1 alone counts.
    EXPECT_EQ(some->figures, (QList<Figure>{{30, u"visitor"_s, u"visitors"_s}, {2, u"sign-up"_s, u"sign-ups"_s}}));

    // The available visitor series now belong to exactly the watched projects, so the total of 100
    // is taken even though the three values add up to 60.
    const auto all = PopoverTodaySummary::make(today, {u"p1"_s, u"p2"_s, u"p3"_s});
    ASSERT_TRUE(all);
    EXPECT_EQ(all->figures.first(), (Figure{100, u"visitor"_s, u"visitors"_s}));

    // An unavailable total is passed over and the sum 10 + 20 + 30 is used again. This changes the
    // shared input, so it has to come after the check that expects 100.
    today.metrics.first().total->available = false;
    EXPECT_EQ(PopoverTodaySummary::make(today, {u"p1"_s, u"p2"_s, u"p3"_s})->figures.first().value, 60);

    const auto none = PopoverTodaySummary::make(today, {u"p7"_s});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->figures.isEmpty());
}

} // namespace
