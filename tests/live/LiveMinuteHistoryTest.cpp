/*
 * Checks how LiveMinuteHistory turns cumulative windows into single minutes, stores them per
 * project and reads them back as chart columns. Windows named minute_k reach further back as k
 * grows, so a minute's own views are the difference between two neighbours. The tests follow that
 * path: conversion by minutes, storing and trimming by record, removal by forget, and summing by
 * columns. Times are fixed UTC milliseconds, so no result depends on the real clock.
 */
#include "live/LiveMinuteHistory.h"

#include <gtest/gtest.h>

using namespace pelorin;

namespace {

constexpr qint64 minute = 60'000;
// 2024-05-06 12:00:00 UTC, a whole minute.
constexpr qint64 noon = 1'714'996'800'000;

QDateTime time(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

LiveTrafficWindow window(const QString& key, qint64 start, double pageViews)
{
    // The values go in by position. The tests vary the key, the start and the page views and leave
    // the two values between them at 0.
    return LiveTrafficWindow{key, start, 0, 0, pageViews};
}

LiveTrafficResult result(const QString& projectID, QList<LiveTrafficWindow> windows)
{
    return LiveTrafficResult{projectID, 0, 0, std::nullopt, std::nullopt, std::move(windows), std::nullopt};
}

// A board-shaped answer whose minute_k starts k minutes before `start` with the given cumulative views.
LiveTrafficResult cumulative(const QString& projectID, qint64 start, const QList<double>& views)
{
    QList<LiveTrafficWindow> windows;
    // The views are listed newest first and must be running totals. From noon, {3, 5} gives
    // minute_0 at 12:00 with 3 and minute_1 at 11:59 with 5, which the history reads as 3 views
    // and 2 views.
    for (int k = 0; k < views.size(); ++k) {
        windows.append(window(QStringLiteral("minute_") + QString::number(k), start - k * minute, views[k]));
    }
    return result(projectID, windows);
}

} // namespace

TEST(LiveMinuteHistory, MinutesAreDifferencesOfNeighbouringWindows)
{
    struct Case
    {
        const char* name;
        QList<LiveTrafficWindow> windows;
        QMap<qint64, double> expected;
    };
    // In the first case minute_0 gives 7 directly, minute_1 gives 12 - 7 = 5 and minute_2 gives 12
    // - 12 = 0. minute_4 has no minute_3 to subtract, so its 30 views yield no entry rather than a
    // false peak. In the backfill case minute_11 likewise lacks its neighbour and serves just for
    // 46 - 40 = 6. Differences below zero, such as 5 - 8, become 0.
    const QList<Case> cases{
        {"gap after minute 2 produces nothing for minute 4",
         {window(QStringLiteral("minute_0"), noon, 7), window(QStringLiteral("minute_1"), noon - minute, 12),
          window(QStringLiteral("minute_2"), noon - 2 * minute, 12),
          window(QStringLiteral("minute_4"), noon - 4 * minute, 30)},
         {{noon, 7}, {noon - minute, 5}, {noon - 2 * minute, 0}}},
        {"out of order windows are sorted by k",
         {window(QStringLiteral("minute_2"), noon - 2 * minute, 10), window(QStringLiteral("minute_0"), noon, 1),
          window(QStringLiteral("minute_1"), noon - minute, 4)},
         {{noon, 1}, {noon - minute, 3}, {noon - 2 * minute, 6}}},
        {"a shrinking count gives 0, never a negative minute",
         {window(QStringLiteral("minute_0"), noon, 3), window(QStringLiteral("minute_1"), noon - minute, 8),
          window(QStringLiteral("minute_2"), noon - 2 * minute, 5)},
         {{noon, 3}, {noon - minute, 5}, {noon - 2 * minute, 0}}},
        {"a negative minute_0 gives 0", {window(QStringLiteral("minute_0"), noon, -3)}, {{noon, 0}}},
        {"the first window of a backfill chunk is only a base",
         {window(QStringLiteral("minute_11"), noon - 11 * minute, 40),
          window(QStringLiteral("minute_12"), noon - 12 * minute, 46)},
         {{noon - 12 * minute, 6}}},
        {"other keys are ignored and keyed by the answered start",
         {window(QStringLiteral("presence"), noon, 99), window(QStringLiteral("minute_"), noon, 99),
          window(QStringLiteral("minute_x"), noon, 99), window(QStringLiteral("minute_1a"), noon, 99),
          window(QStringLiteral("minute_0"), noon + 1234, 2)},
         {{noon + 1234, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LiveMinuteHistory::minutes(result(QStringLiteral("p"), c.windows)), c.expected);
    }
    // A result without windows gives an empty map, so callers need no special case for it.
    EXPECT_TRUE(LiveMinuteHistory::minutes(LiveTrafficResult{}).isEmpty());
}

TEST(LiveMinuteHistory, RecordOverwritesOnlyWhenAsked)
{
    LiveMinuteHistory history;
    // The last argument says whether stored minutes may be overwritten. The time passed in sets
    // the age limit for trimming, and at noon these minutes are well inside it.
    history.record({{QStringLiteral("p"), cumulative(QStringLiteral("p"), noon, {3, 5})}}, time(noon), true);
    EXPECT_EQ(history.byProject[QStringLiteral("p")], (QMap<qint64, double>{{noon, 3}, {noon - minute, 2}}));

    // A backfill answer fills what is missing and never changes a stored minute.
    history.record({{QStringLiteral("p"), cumulative(QStringLiteral("p"), noon, {9, 19, 20})}}, time(noon), false);
    // The backfill totals 9, 19 and 20 stand for minutes of 9, 10 and 1. The first two minutes are
    // already stored and keep 3 and 2, so just the 1 at two minutes before noon is added.
    EXPECT_EQ(history.byProject[QStringLiteral("p")],
              (QMap<qint64, double>{{noon, 3}, {noon - minute, 2}, {noon - 2 * minute, 1}}));

    // A shorter answer that may overwrite replaces the minutes it covers and no others: noon goes
    // from 3 to 4, and the two older minutes remain, hence the size of 3.
    history.record({{QStringLiteral("p"), cumulative(QStringLiteral("p"), noon, {4})}}, time(noon), true);
    EXPECT_EQ(history.byProject[QStringLiteral("p")].value(noon), 4);
    EXPECT_EQ(history.byProject[QStringLiteral("p")].size(), 3);
}

TEST(LiveMinuteHistory, TrimKeepsThirtyOneMinutesToTheMillisecond)
{
    const qint64 now = noon + 30'000;
    LiveMinuteHistory history;
    // 1'860'000 ms is 31 minutes. A minute exactly that old is kept and one a millisecond older
    // goes, so both sides of the limit are covered.
    history.byProject[QStringLiteral("old")] = {{now - 1'860'001, 1}};
    history.byProject[QStringLiteral("p")] = {{now - 1'860'001, 1}, {now - 1'860'000, 2}, {noon, 3}};

    // Recording no answers still trims, and it reaches projects that are missing from the call.
    history.record({}, time(now), true);

    EXPECT_EQ(history.byProject[QStringLiteral("p")], (QMap<qint64, double>{{now - 1'860'000, 2}, {noon, 3}}));
    // A project whose minutes aged out stays, empty, until it is forgotten.
    ASSERT_TRUE(history.byProject.contains(QStringLiteral("old")));
    EXPECT_TRUE(history.byProject[QStringLiteral("old")].isEmpty());

    // Forgetting removes the project's key itself, not just its minutes. An id that was never
    // stored is ignored.
    history.forget({QStringLiteral("old"), QStringLiteral("unknown")});
    EXPECT_EQ(history.byProject.keys(), QStringList{QStringLiteral("p")});
}

TEST(LiveMinuteHistory, ColumnsSumSelectedProjectsAndKeepMissingMinutesEmpty)
{
    LiveMinuteHistory history;
    history.byProject[QStringLiteral("a")] = {{noon - 2 * minute, 1}, {noon, 2}};
    history.byProject[QStringLiteral("b")] = {{noon - 2 * minute, 0}, {noon - minute, 0}, {noon, 5}};
    history.byProject[QStringLiteral("c")] = {};
    // The end lies in the last millisecond of the noon minute, so noon is still the newest column.
    // Columns run from oldest to newest.
    const QDateTime end = time(noon + 59'999);
    using Columns = QList<std::optional<double>>;

    // No selection means every project. The four columns start three minutes before noon: nobody
    // has that minute, then 1 + 0 = 1, then 0 from b alone, then 2 + 5 = 7.
    EXPECT_EQ(history.columns(std::nullopt, end, 4), (Columns{std::nullopt, 1, 0, 7}));
    EXPECT_EQ(history.columns(QSet<QString>{QStringLiteral("a")}, end, 3), (Columns{1, std::nullopt, 2}));
    // A minute where one project has 0 and the others nothing is 0, not empty.
    EXPECT_EQ(history.columns(QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}, time(noon - 1), 1),
              (Columns{0}));
    // An empty selection is different from no selection: it picks no project, yet the requested
    // number of columns still comes back, each one empty.
    EXPECT_EQ(history.columns(QSet<QString>{}, end, 2), (Columns{std::nullopt, std::nullopt}));
    EXPECT_EQ(history.columns(QSet<QString>{QStringLiteral("c"), QStringLiteral("zzz")}, end, 1),
              (Columns{std::nullopt}));
    // A count of zero or less gives an empty list instead of failing.
    EXPECT_TRUE(history.columns(std::nullopt, end, 0).isEmpty());
    EXPECT_TRUE(history.columns(std::nullopt, end, -1).isEmpty());
}
