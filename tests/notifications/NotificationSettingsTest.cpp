/*
 * Pins down which local times NotificationSettings::quietAt counts as quiet, from a table of start
 * hour, end hour and time of day.
 */
#include "notifications/NotificationSettings.h"

#include <gtest/gtest.h>

using namespace pelorin;

namespace {

TEST(NotificationSettingsTest, QuietHoursByTheHourOfTheZone)
{
    struct Case
    {
        bool enabled;
        int start;
        int end;
        QTime time;
        bool quiet;
    };
    // The start hour is inside and the end hour outside: 9 to 17 is quiet at 16:59 but not at
    // 17:00. A start later than the end wraps past midnight. Equal hours are not an empty span: 5
    // to 5 is quiet at 12:00, unless the switch is off.
    const QList<Case> cases{
        {true, 22, 8, QTime(22, 0), true},  {true, 22, 8, QTime(23, 59), true}, {true, 22, 8, QTime(0, 0), true},
        {true, 22, 8, QTime(7, 59), true},  {true, 22, 8, QTime(8, 0), false},  {true, 22, 8, QTime(21, 59), false},
        {true, 9, 17, QTime(9, 0), true},   {true, 9, 17, QTime(16, 59), true}, {true, 9, 17, QTime(17, 0), false},
        {true, 9, 17, QTime(8, 59), false}, {true, 5, 5, QTime(12, 0), true},   {false, 22, 8, QTime(23, 0), false},
        {false, 5, 5, QTime(12, 0), false},
    };
    // The hour is the zone's, not UTC's: 20:30 UTC is 22:30 in a zone two hours ahead.
    const QTimeZone ahead(2 * 3600);
    for (const Case& each : cases) {
        const QDateTime local(QDate(2026, 6, 1), each.time, ahead);
        EXPECT_EQ(NotificationSettings::quietAt(each.enabled, each.start, each.end, local.toUTC(), ahead), each.quiet)
            << each.start << "-" << each.end << " at " << each.time.toString().toStdString();
    }
}

} // namespace
