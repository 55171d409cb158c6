/*
 * Checks, row by row in one table, when NotificationSchedule::digestDue lets the daily digest go
 * out: from hour 8 on, not twice on one calendar day of the zone, and not while a switch is off or
 * quiet hours hold. The current time is an argument, so no row depends on the real clock.
 */
#include "notifications/NotificationSchedule.h"

#include <gtest/gtest.h>

using namespace pelorin;

namespace {

TEST(NotificationScheduleTest, TheDigestIsDueOnceADayFromItsHourInTheZone)
{
    // Two hours ahead of UTC: the zone's calendar day and hour count, not UTC's.
    const QTimeZone zone(2 * 3600);
    const auto at = [&](int day, int hour, int minute) {
        return QDateTime(QDate(2026, 5, day), QTime(hour, minute), zone);
    };
    struct Case
    {
        const char* name;
        bool enabled = true;
        bool digest = true;
        bool quiet = false;
        bool dashboard = true;
        // When the digest last went out; with nullopt only the hour and the flags decide.
        std::optional<QDateTime> last;
        QDateTime now;
        bool due;
    };
    // The last four rows each flip one flag at 09:00, when the digest would otherwise be due, so
    // that flag alone explains the false.
    const QList<Case> cases{
        {"before the hour", true, true, false, true, std::nullopt, at(4, 7, 59), false},
        {"at the hour", true, true, false, true, std::nullopt, at(4, 8, 0), true},
        {"later that day", true, true, false, true, std::nullopt, at(4, 23, 0), true},
        {"already today", true, true, false, true, at(4, 8, 0), at(4, 9, 0), false},
        {"stamped yesterday", true, true, false, true, at(3, 8, 0), at(4, 8, 0), true},
        // 23:30 UTC on the 3rd is already the 4th in the zone.
        {"stamped today in the zone", true, true, false, true,
         QDateTime(QDate(2026, 5, 3), QTime(23, 30), QTimeZone::utc()), at(4, 9, 0), false},
        {"quiet hours", true, true, true, true, std::nullopt, at(4, 9, 0), false},
        {"notifications off", false, true, false, true, std::nullopt, at(4, 9, 0), false},
        {"digest off", true, false, false, true, std::nullopt, at(4, 9, 0), false},
        {"no dashboard", true, true, false, false, std::nullopt, at(4, 9, 0), false},
    };
    for (const Case& each : cases) {
        // The time goes in as UTC: 08:00 in the zone arrives as 06:00 and has to be converted
        // before it is compared with 8.
        EXPECT_EQ(NotificationSchedule::digestDue(each.enabled, each.digest, each.quiet, each.dashboard, 8, each.last,
                                                  each.now.toUTC(), zone),
                  each.due)
            << each.name;
    }
}

} // namespace
