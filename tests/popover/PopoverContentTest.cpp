/*
 * Checks how PopoverContent::assemble turns a PopoverContentInputs value into what the popover
 * shows. Most tests start from withSnapshot(), add freshLive() for the live half, then change one
 * input and assemble again. The snapshot supplies project names, icons and metrics; the live half
 * supplies counts, rows and the time of the last success for each kind of read, which decides
 * whether live figures appear or stay absent. Time, zone and locale are passed in, so the results
 * do not depend on the machine's settings.
 */
#include "popover/PopoverContent.h"

#include "PopoverFixtures.h"
#include "popover/PopoverContentInputs.h"

#include <gtest/gtest.h>

using namespace popoverfixtures;

namespace {

using Read = LiveStore::Read;

PopoverContent assemble(const PopoverContentInputs& inputs, const QDateTime& at = now)
{
    return PopoverContent::assemble(inputs, at, newYork, enUS);
}

// Holds p1 and p2 only; tests use p9, or p3 for today's figures, as a project the dashboard does
// not know.
DashboardSnapshot snapshot(QString rangeKey = u"30d"_s)
{
    DashboardSnapshot s;
    s.rangeKey = std::move(rangeKey);
    s.projects = {
        dashboard(u"p1"_s, u"Acme"_s, {metric(u"signups"_s, 12, {1, 2})}, u"https://acme.test/favicon.ico"_s),
        dashboard(u"p2"_s, u"Bolt"_s, {metric(u"visitors"_s, 40)}),
        // A repeated id: the first project counts everywhere.
        dashboard(u"p1"_s, u"Acme twin"_s, {}, u"https://twin.test/favicon.ico"_s),
    };
    return s;
}

PopoverContentInputs withSnapshot(QString rangeKey = u"30d"_s)
{
    PopoverContentInputs inputs;
    inputs.snapshot = snapshot(std::move(rangeKey));
    // The reverse of the snapshot's order, so in the assembled content projects[0] is Bolt and
    // projects[1] is Acme.
    inputs.watchedOrder = {u"p2"_s, u"p1"_s};
    return inputs;
}

// Live data read 20 seconds ago, with 3 visitors on p1 and 4 on p2. No work or activity read is
// recorded, so those sections stay absent until a test adds them.
PopoverContentInputs::Live freshLive()
{
    PopoverContentInputs::Live live;
    live.link = LiveStore::Link::live();
    live.projectLive = {{u"p1"_s, liveResult(u"p1"_s, 3, {{u"/"_s, u"Home"_s, 3}})}, {u"p2"_s, liveResult(u"p2"_s, 4)}};
    live.lastSuccess = {{Read::live, now.addSecs(-20)}};
    return live;
}

TEST(PopoverContentAssembly, NothingToShowWithoutSnapshotOrStore)
{
    const PopoverContent content = assemble(PopoverContentInputs{});
    PopoverContent expected;
    // The clock is filled in even when there is nothing else to show.
    expected.now.clock = now;
    EXPECT_EQ(content, expected);
    // The comparison above would still pass if a default in PopoverContent changed, because both
    // sides would change; these checks pin the defaults themselves.
    EXPECT_TRUE(content.projects.isEmpty());
    EXPECT_EQ(content.rangeWords, std::nullopt);
    EXPECT_EQ(content.comparisonWords, std::nullopt);
    EXPECT_EQ(content.rangeDays, 30);
    EXPECT_EQ(content.work, std::nullopt);
    EXPECT_EQ(content.activity, std::nullopt);
    EXPECT_EQ(content.now.online, std::nullopt);
    EXPECT_TRUE(content.now.minutes.isEmpty());
    EXPECT_EQ(content.now.link, std::nullopt);
    EXPECT_EQ(content.now.today, std::nullopt);
}

TEST(PopoverContentAssembly, FreshLiveFiguresShowOnlineCountsAndTopPages)
{
    PopoverContentInputs inputs = withSnapshot();
    inputs.live = freshLive();
    const PopoverContent content = assemble(inputs);
    // The sum over the projects: 3 + 4.
    EXPECT_EQ(content.now.online, 7);
    EXPECT_EQ(content.now.staleSince, std::nullopt);
    EXPECT_EQ(content.now.link, LiveStore::Link::live());
    // Two rows from three snapshot entries, as the repeated p1 adds none.
    ASSERT_EQ(content.projects.size(), 2);
    EXPECT_EQ(content.projects[0].id, u"p2"_s);
    EXPECT_EQ(content.projects[0].online, 4);
    EXPECT_EQ(content.projects[1].name, u"Acme"_s);
    EXPECT_EQ(content.projects[1].online, 3);
    // The page's title is shown, not its path "/".
    EXPECT_EQ(content.projects[1].topPage, u"Home"_s);
    // p2 has no icon and so no entry, and the twin's icon does not replace that of the first p1.
    EXPECT_EQ(content.faviconURLs, (QMap<QString, QString>{{u"p1"_s, u"https://acme.test/favicon.ico"_s}}));
}

TEST(PopoverContentAssembly, StaleLiveFiguresHideOnlineCountsAndTopPages)
{
    PopoverContentInputs inputs = withSnapshot();
    inputs.live = freshLive();
    // 20 seconds past the 180-second limit for fresh figures.
    const QDateTime lastLive = now.addSecs(-200);
    inputs.live->lastSuccess[Read::live] = lastLive;
    const PopoverContent content = assemble(inputs);
    EXPECT_EQ(content.now.online, std::nullopt);
    // The stale time is that of the last successful read, not the moment when the limit was
    // passed.
    EXPECT_EQ(content.now.staleSince, lastLive);
    ASSERT_EQ(content.projects.size(), 2);
    // The rows themselves stay; only their live parts go.
    for (const auto& row : content.projects) {
        EXPECT_EQ(row.online, std::nullopt);
        EXPECT_EQ(row.topPage, std::nullopt);
    }

    // 180 seconds is still fresh.
    inputs.live->lastSuccess[Read::live] = now.addSecs(-180);
    EXPECT_EQ(assemble(inputs).now.online, 7);
}

TEST(PopoverContentAssembly, LiveCountsWaitForASuccessfulLiveRead)
{
    PopoverContentInputs inputs = withSnapshot();
    inputs.live = PopoverContentInputs::Live{};
    // Live data is present but was never read with success, so an empty projectLive must not be
    // taken for "nobody online".
    inputs.live->lastSuccess.clear();
    const PopoverContent content = assemble(inputs);
    EXPECT_EQ(content.now.online, std::nullopt);
    ASSERT_EQ(content.projects.size(), 2);
    EXPECT_EQ(content.projects[0].online, std::nullopt);

    inputs.live->lastSuccess[Read::live] = now;
    // After a successful read, a project missing from projectLive does count as 0.
    EXPECT_EQ(assemble(inputs).projects[0].online, 0);
}

TEST(PopoverContentAssembly, WorkRowsOnlyOnceWorkWasReadOrKnown)
{
    PopoverContentInputs inputs = withSnapshot();
    inputs.live = freshLive();
    // Not read successfully yet (never tried, or the first read failed): absent, so the popover shows
    // "Loading…" rather than "nothing waiting".
    EXPECT_EQ(assemble(inputs).work, std::nullopt);

    // A successful read without items gives an empty list, which is distinct from an absent one:
    // nothing is waiting.
    inputs.live->lastSuccess[Read::work] = now.addSecs(-5);
    EXPECT_EQ(assemble(inputs).work, QList<PopoverContent::WorkRow>{});

    // With the read time gone again, the items alone must be enough to make the list present.
    inputs.live->lastSuccess.remove(Read::work);
    const WorkItem known = workItem(u"w1"_s, u"p1"_s, hoursAgo(3));
    // Work for an unknown project keeps its row, under the general name "Project" and without an
    // icon. Activity rows behave differently and are dropped.
    const WorkItem elsewhere = workItem(u"w2"_s, u"p9"_s);
    inputs.live->work = {known, elsewhere};
    // Actions are looked up by work item id, so only w2's row carries one.
    inputs.live->workActions = {{u"w2"_s, WorkAction::reject}};
    const auto work = assemble(inputs).work;
    ASSERT_TRUE(work);
    EXPECT_EQ(*work, (QList<PopoverContent::WorkRow>{
                         {known, u"Acme"_s, u"https://acme.test/favicon.ico"_s, std::nullopt},
                         {elsewhere, u"Project"_s, std::nullopt, WorkAction::reject},
                     }));
}

TEST(PopoverContentAssembly, ActivityRowsOnlyOnceActivityWasReadOrListed)
{
    PopoverContentInputs inputs = withSnapshot();
    inputs.live = freshLive();
    EXPECT_EQ(assemble(inputs).activity, std::nullopt);
    EXPECT_EQ(assemble(inputs).activityToday, std::nullopt);

    inputs.live->lastSuccess[Read::activity] = now;
    EXPECT_EQ(assemble(inputs).activity, QList<PopoverActivityRow>{});

    // As with work, listed events must make the rows present without a recorded read.
    inputs.live->lastSuccess.remove(Read::activity);
    inputs.live->activity = {
        event(u"a"_s, u"p1"_s, u"signup"_s, hoursAgo(1)),
        event(u"b"_s, u"p2"_s, u"payment"_s, hoursAgo(20)),
        event(u"c"_s, u"p9"_s, u"signup"_s, hoursAgo(1)),
    };
    const PopoverContent content = assemble(inputs);
    ASSERT_TRUE(content.activity);
    // The p9 event is dropped, which leaves a and b.
    ASSERT_EQ(content.activity->size(), 2);
    EXPECT_EQ(content.activity->first().projectName, u"Acme"_s);
    // Only a counts: b lies 20 hours before 15:00, so at 19:00 the day before, and c belongs to an
    // unlisted project.
    EXPECT_EQ(content.activityToday, u"1 sign-up"_s);

    // Only unlisted events: no rows, so nothing is said about today either.
    inputs.live->activity = {event(u"c"_s, u"p9"_s, u"signup"_s, hoursAgo(1))};
    EXPECT_EQ(assemble(inputs).activity, std::nullopt);
}

TEST(PopoverContentAssembly, NimbraNoteNamesItsProjectWhenTheDashboardHoldsIt)
{
    PopoverContentInputs inputs = withSnapshot();
    inputs.live = freshLive();
    const NimbraNote elsewhere = note(u"n1"_s, u"p9"_s, std::nullopt, u"Fix"_s);
    const NimbraNote known = note(u"n2"_s, u"p1"_s, std::nullopt, u"Fix"_s);
    // The first note is the one shown, even when its project is unknown, and the last field counts
    // the notes behind it: 1 here, 0 once known stands alone.
    inputs.live->notes = {elsewhere, known};
    EXPECT_EQ(assemble(inputs).nimbra, (PopoverContent::Nimbra{elsewhere, u""_s, std::nullopt, 1}));
    inputs.live->notes = {known};
    EXPECT_EQ(assemble(inputs).nimbra,
              (PopoverContent::Nimbra{known, u"Acme"_s, u"https://acme.test/favicon.ico"_s, 0}));
}

TEST(PopoverContentAssembly, ThirtyMinuteColumnsEndingAtTheContentTime)
{
    PopoverContentInputs inputs = withSnapshot();
    inputs.live = freshLive();
    // Partway through a minute, so the last column must be the minute that contains this time,
    // 15:00.
    const QDateTime at = now.addSecs(42);
    // The fixture's time falls on a whole minute, so this is also the key of a minute's start.
    const qint64 minute = now.toMSecsSinceEpoch();
    // Counts are keyed by the start of their minute. 29 minutes back is the oldest column shown;
    // the 100 at 30 minutes back would stand out if it leaked into a sum.
    inputs.live->minutes.byProject = {
        {u"p1"_s, {{minute, 5}, {minute - 29 * 60'000, 1}, {minute - 30 * 60'000, 100}}},
        {u"p2"_s, {{minute, 2}, {minute - 60'000, 0}}},
    };
    const auto columns = assemble(inputs, at).now.minutes;
    ASSERT_EQ(columns.size(), 30);
    // Both projects have a count for this minute: 5 + 2.
    EXPECT_EQ(columns.last(), 7);
    // A recorded zero stays 0, whereas a minute without any record, such as column 1 below, is
    // absent.
    EXPECT_EQ(columns.at(28), 0);
    EXPECT_EQ(columns.first(), 1);
    EXPECT_EQ(columns.at(1), std::nullopt);
    // The clock keeps its seconds; only the columns are cut to the minute.
    EXPECT_EQ(assemble(inputs, at).now.clock, at);
}

TEST(PopoverContentAssembly, TodayFiguresWatchTheDashboardsProjects)
{
    PopoverContentInputs inputs = withSnapshot();
    inputs.live = freshLive();
    PortfolioToday today;
    today.asOf = hoursAgo(0);
    const auto series = [](const QString& id, double value) {
        return PortfolioTodaySeries{id, true, value, {}, std::nullopt};
    };
    today.metrics = {PortfolioTodayMetric{
        u"visitors"_s, {series(u"p1"_s, 3), series(u"p2"_s, 4), series(u"p3"_s, 50)}, series(QString(), 57)}};
    inputs.live->today = today;
    const auto summary = assemble(inputs).now.today;
    ASSERT_TRUE(summary);
    // 3 + 4 from the dashboard's projects. p3's 50 is left out, so the portfolio's own total of 57
    // must not be used.
    EXPECT_EQ(summary->figures, (QList<PopoverTodaySummary::Figure>{{7, u"visitor"_s, u"visitors"_s}}));
}

TEST(PopoverContentAssembly, RangeWordsDaysAndTrendSlots)
{
    struct Case
    {
        QString key;
        QString words;
        QString comparison;
        int days;
        int slots;
    };
    // Slots do not simply follow the days: 7 days get 14 slots and 90 days get 45. An unknown key
    // such as "month" is shown as it stands and falls back to 30 days and 30 slots.
    const Case cases[] = {
        {u"1d"_s, u"Yesterday"_s, u"Yesterday vs the day before"_s, 1, 30},
        {u"7d"_s, u"Last 7 days"_s, u"Last 7 days vs the 7 before"_s, 7, 14},
        {u"30d"_s, u"Last 30 days"_s, u"Last 30 days vs the 30 before"_s, 30, 30},
        {u"90d"_s, u"Last 90 days"_s, u"Last 90 days vs the 90 before"_s, 90, 45},
        {u"month"_s, u"month"_s, u"month"_s, 30, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        const PopoverContent content = assemble(withSnapshot(c.key));
        EXPECT_EQ(content.rangeWords, c.words);
        EXPECT_EQ(content.comparisonWords, c.comparison);
        EXPECT_EQ(content.rangeDays, c.days);
        EXPECT_EQ(content.trendSlots, c.slots);
    }
}

TEST(PopoverContentAssembly, FlagsAndUpdateCopiedFromTheModel)
{
    // There is no snapshot here, so these values must come through without one.
    PopoverContentInputs inputs;
    inputs.isConfigured = true;
    inputs.askNimbraShortcutEnabled = true;
    inputs.askNimbraShortcutAvailable = false;
    inputs.update = PopoverUpdate{u"1.4.0"_s, true, false};
    PopoverContent content = assemble(inputs);
    EXPECT_TRUE(content.canOpenBoard);
    // The shortcut needs to be both enabled and available; enabled alone is not enough.
    EXPECT_FALSE(content.askNimbraShortcut);
    EXPECT_EQ(content.update, inputs.update);

    inputs.askNimbraShortcutAvailable = true;
    EXPECT_TRUE(assemble(inputs).askNimbraShortcut);
    inputs.askNimbraShortcutKeys = u"Meta+K"_s;
    EXPECT_EQ(assemble(inputs).askNimbraShortcutKeys, u"Meta+K"_s);
    inputs.askNimbraShortcutEnabled = false;
    EXPECT_FALSE(assemble(inputs).askNimbraShortcut);
    // Switching the shortcut off also clears its keys, though the input still holds Meta+K.
    EXPECT_EQ(assemble(inputs).askNimbraShortcutKeys, QString());
}

TEST(PopoverContentAssembly, PreferredMetricKeysChooseTheRowsMetric)
{
    PopoverContentInputs inputs = withSnapshot();
    // Index 0 in the snapshot and index 1 in the content are both Acme. The new metric goes last,
    // so signups stays the row's metric until a preference for p1 names another.
    inputs.snapshot->projects[0].portfolio->metrics.append(metric(u"visitors"_s, 80));
    EXPECT_EQ(assemble(inputs).projects[1].noun, u"signups"_s);
    inputs.preferredMetricKeys = {{u"p1"_s, u"visitors"_s}};
    EXPECT_EQ(assemble(inputs).projects[1].noun, u"visitors"_s);
}

} // namespace
