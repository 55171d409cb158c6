/*
 * Plays outages to an OutageWatch as a series of observations, each with the time since which the
 * server has been unreachable, or nullopt when it answers. The watch keeps its state from one call
 * to the next, so the order of calls within a test is part of what is tested. Each call returns at
 * most one notification to post, and the clock is passed in, so hours of outage run without
 * waiting.
 */
#include "notifications/OutageWatch.h"

#include "shared/ClockWords.h"

#include <gtest/gtest.h>

using namespace pelorin;

namespace {

const QTimeZone zone = QTimeZone::utc();

QDateTime at(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), zone);
}

// Expected texts take their times from ClockWords too, so these tests check which moment is named
// and not how it is worded.
QString words(const QDateTime& moment, const QDateTime& now)
{
    return ClockWords::time(moment, now, zone);
}

// Notification identifiers carry the outage's start in whole seconds since the epoch.
QString seconds(const QDateTime& moment)
{
    return QString::number(moment.toMSecsSinceEpoch() / 1000);
}

// Fixes the host name and zone, so that a test passes only what changes between observations.
struct Watch
{
    OutageWatch watch;
    std::optional<PlannedNotification> observe(std::optional<QDateTime> since, const QDateTime& now,
                                               bool canNotify = true)
    {
        return watch.observe(since, now, canNotify, QStringLiteral("api.example"), zone);
    }
};

TEST(OutageWatchTest, TellsOfAnOutageOnceAfterFiveMinutesAndOfItsEnd)
{
    Watch w;
    const QDateTime start = at(2, 12, 0);
    // Minutes 0 to 4 stay silent; the call at 12:05, exactly five minutes in, is the first to
    // tell.
    for (int minute = 0; minute < 5; ++minute) {
        EXPECT_EQ(w.observe(start, at(2, 12, minute)), std::nullopt) << minute;
    }
    const auto down = w.observe(start, at(2, 12, 5));
    ASSERT_TRUE(down);
    EXPECT_EQ(*down,
              (PlannedNotification{QStringLiteral("pelorin.server.down.") + seconds(start), std::nullopt,
                                   QStringLiteral("api.example is not answering"),
                                   QStringLiteral("No answer since ") + words(start, at(2, 12, 5)) +
                                       QStringLiteral(". Live figures and notifications are paused until it is back."),
                                   QStringLiteral("PELORIN_SERVER"), std::nullopt}));
    // A later unreachable-since time belongs to the same outage.
    EXPECT_EQ(w.observe(at(2, 12, 6), at(2, 12, 6)), std::nullopt);
    EXPECT_EQ(w.observe(start, at(2, 12, 30)), std::nullopt);

    const auto up = w.observe(std::nullopt, at(2, 12, 40));
    ASSERT_TRUE(up);
    // The identifier is built from the start of the outage, not from its end, so it pairs with the
    // one for going down.
    EXPECT_EQ(up->identifier, QStringLiteral("pelorin.server.up.") + seconds(start));
    EXPECT_EQ(up->title, QStringLiteral("api.example is answering again"));
    EXPECT_EQ(up->body, QStringLiteral("It did not answer from ") + words(start, at(2, 12, 40)) +
                            QStringLiteral(" to ") + words(at(2, 12, 40), at(2, 12, 40)) + QStringLiteral("."));
    // Once the end is told the state equals a new watch, which is why the next answer at 12:41
    // gives nothing.
    EXPECT_EQ(w.watch, OutageWatch{});
    EXPECT_EQ(w.observe(std::nullopt, at(2, 12, 41)), std::nullopt);
}

TEST(OutageWatchTest, ResetsSilentlyWhenTheServerAnswersWithinFiveMinutes)
{
    Watch w;
    EXPECT_EQ(w.observe(at(2, 12, 0), at(2, 12, 1)), std::nullopt);
    EXPECT_EQ(w.observe(std::nullopt, at(2, 12, 2)), std::nullopt);
    EXPECT_EQ(w.watch, OutageWatch{});
    // A new outage starts afresh.
    EXPECT_EQ(w.observe(at(2, 12, 3), at(2, 12, 7)), std::nullopt);
    // Five minutes from 12:03. Had the first outage's 12:00 been kept, the call at 12:07 would
    // already have told of it.
    EXPECT_TRUE(w.observe(at(2, 12, 3), at(2, 12, 8)));
}

TEST(OutageWatchTest, AnOutageInsideQuietHoursIsToldAfterThemWithTheFirstTimeTheAnswerWasSeen)
{
    Watch w;
    const QDateTime start = at(2, 23, 0);
    // With canNotify false the outage passes the five-minute mark unannounced, yet it must be
    // remembered for the morning.
    for (int minute = 0; minute < 30; ++minute) {
        EXPECT_EQ(w.observe(start, at(2, 23, minute), false), std::nullopt);
    }
    // The first of these answers, 23:30, is the end that the morning text must give; the later
    // ones must not move it.
    for (const QDateTime& quiet : {at(2, 23, 30), at(2, 23, 31), at(3, 7, 59)}) {
        EXPECT_EQ(w.observe(std::nullopt, quiet, false), std::nullopt);
    }
    const QDateTime morning = at(3, 8, 0);
    const auto up = w.observe(std::nullopt, morning, true);
    ASSERT_TRUE(up);
    // The user never heard that the server was down, so one notification covers both start and end
    // under a title of its own.
    EXPECT_EQ(up->title, QStringLiteral("api.example did not answer for a while"));
    EXPECT_EQ(up->body, QStringLiteral("No answer from ") + words(start, morning) + QStringLiteral(" to ") +
                            words(at(2, 23, 30), morning) + QStringLiteral(". It is answering again."));
}

TEST(OutageWatchTest, ARecoveryHeldByQuietHoursKeepsItsEndAndFailingAgainVoidsIt)
{
    Watch w;
    const QDateTime start = at(2, 21, 50);
    // Announced before the quiet hours begin, so the recovery later uses the ordinary title.
    ASSERT_TRUE(w.observe(start, at(2, 21, 55)));
    EXPECT_EQ(w.observe(std::nullopt, at(2, 22, 10), false), std::nullopt);
    EXPECT_EQ(w.observe(std::nullopt, at(2, 23, 0), false), std::nullopt);
    const auto up = w.observe(std::nullopt, at(3, 8, 0), true);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->title, QStringLiteral("api.example is answering again"));
    EXPECT_TRUE(up->body.contains(QStringLiteral(" to ") + words(at(2, 22, 10), at(3, 8, 0)) + QStringLiteral(".")));

    // Answering in quiet hours, then failing again: the same outage goes on, still announced.
    Watch again;
    ASSERT_TRUE(again.observe(start, at(2, 21, 55)));
    again.observe(std::nullopt, at(2, 22, 10), false);
    EXPECT_EQ(again.observe(at(2, 22, 20), at(2, 22, 20), false), std::nullopt);
    // The start stays 21:50 instead of moving to 22:20, and the answer seen at 22:10 is forgotten.
    EXPECT_EQ(again.watch, (OutageWatch{start, std::nullopt, true}));
}

} // namespace
