/*
 * Checks how moments are put into words: ClockWords gives a clock time, with a weekday when the
 * day differs, and DashboardDateFormatter gives a distance such as "5 min. ago". Every case passes
 * in its reference moment, zone and locale, so the results do not depend on when or where the
 * tests run. Inputs are mostly built in UTC and read in Berlin, which exposes code that compares
 * days in the wrong zone.
 */
#include "shared/ClockWords.h"

#include "shared/DashboardDateFormatter.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::Literals::StringLiterals;

namespace {

const QTimeZone berlin("Europe/Berlin");
const QLocale enUS(u"en_US"_s);
const QLocale deDE(u"de_DE"_s);

QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

} // namespace

// Berlin is one hour ahead of UTC on these dates, so 08:41 becomes 9:41. The row for 5 March falls
// on the reference's weekday but still gets "Tue", which shows that dates are compared, not
// weekday names. The English texts have a narrow no-break space (U+202F) before AM and PM; an
// ordinary space would fail.
TEST(ClockWords, TimeAloneTodayWeekdayOtherwise)
{
    // Tuesday 12 March 2024, 15:00 in Berlin.
    const QDateTime reference = utc(2024, 3, 12, 14, 0);
    struct Case
    {
        QDateTime moment;
        QTimeZone zone;
        QLocale locale;
        QString expected;
    };
    const Case cases[] = {
        {utc(2024, 3, 12, 13, 0), berlin, enUS, u"2:00\u202FPM"_s},
        {utc(2024, 3, 11, 8, 41), berlin, enUS, u"Mon 9:41\u202FAM"_s},
        {utc(2024, 3, 5, 8, 41), berlin, enUS, u"Tue 9:41\u202FAM"_s}, // the same weekday a week ago
        {utc(2024, 3, 13, 8, 41), berlin, enUS, u"Wed 9:41\u202FAM"_s},
        {utc(2024, 3, 12, 13, 0), berlin, deDE, u"14:00"_s},
        {utc(2024, 3, 11, 8, 41), berlin, deDE, u"Mo., 09:41"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClockWords::time(c.moment, reference, c.zone, c.locale), c.expected)
            << c.moment.toString(Qt::ISODate).toStdString() << " " << c.locale.name().toStdString();
    }
}

// Both calls use the same two moments and differ only in the zone. In Berlin they are 23:30 on
// Monday and 00:30 on Tuesday, so the weekday appears there alone.
TEST(ClockWords, DaysAreComparedAndShownInTheGivenZone)
{
    // 22:30 and 23:30 UTC on Monday: one day in UTC, Monday and Tuesday in Berlin.
    const QDateTime moment = utc(2024, 3, 11, 22, 30);
    const QDateTime reference = utc(2024, 3, 11, 23, 30);
    EXPECT_EQ(ClockWords::time(moment, reference, QTimeZone::utc(), enUS), u"10:30\u202FPM"_s);
    EXPECT_EQ(ClockWords::time(moment, reference, berlin, enUS), u"Mon 11:30\u202FPM"_s);
}

TEST(DashboardDateFormatter, RelativeTexts)
{
    const QDateTime now = utc(2024, 3, 12, 14, 0);
    // The same moment in both units, because relative accepts either and tells them apart by size.
    // Zero and negative stamps count as unknown.
    const qint64 nowSeconds = now.toSecsSinceEpoch();
    const qint64 nowMilliseconds = now.toMSecsSinceEpoch();
    struct Case
    {
        qint64 timestamp;
        QLocale locale;
        QString expected;
    };
    // Units are cut, not rounded: 299,500 ms is 4 minutes 59.5 seconds and reads as 4 minutes.
    const Case cases[] = {
        {0, enUS, u"recently"_s},
        {-5, enUS, u"recently"_s},
        {nowSeconds - 300, enUS, u"5 min. ago"_s},
        {nowMilliseconds - 300'000, enUS, u"5 min. ago"_s},
        {nowMilliseconds - 299'500, enUS, u"4 min. ago"_s}, // whole units only
        {nowSeconds - 3 * 3600, enUS, u"3 hr. ago"_s},
        {nowMilliseconds + 2 * 86'400'000, enUS, u"in 2 days"_s},
        {nowSeconds - 45, enUS, u"45 sec. ago"_s},
        {nowSeconds - 300, deDE, u"vor 5 Min."_s},
        {nowMilliseconds + 2 * 86'400'000, deDE, u"in 2 Tagen"_s},
        // Up to 10,000,000,000 the figure is seconds (November 2286), above it milliseconds (April 1970).
        {10'000'000'000, enUS, u"in 262 yr."_s},
        {10'000'000'001, enUS, u"53 yr. ago"_s},
        // Beyond any calendar: still a text.
        {std::numeric_limits<qint64>::max(), enUS, u"in 292,276,970 yr."_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DashboardDateFormatter::relative(c.timestamp, now, berlin, c.locale), c.expected)
            << c.timestamp << " " << c.locale.name().toStdString();
    }
}

TEST(DashboardDateFormatter, CountsCalendarUnitsInTheZone)
{
    // 23:59 to 00:01 in Berlin is two minutes, not a day; 10 January to 12 March is two months.
    const QDateTime now(QDate(2024, 3, 11), QTime(23, 59), berlin);
    EXPECT_EQ(DashboardDateFormatter::relative(now.addSecs(120).toSecsSinceEpoch(), now, berlin, enUS), u"in 2 min."_s);
    // Two months back from 11 March is 11 January, and one more day gives 10 January: two whole
    // months and a bit, still told as two.
    EXPECT_EQ(DashboardDateFormatter::relative(now.addMonths(-2).addDays(-1).toSecsSinceEpoch(), now, berlin, enUS),
              u"2 mo. ago"_s);
    // Fifteen days hold two whole weeks; the spare day is dropped.
    EXPECT_EQ(DashboardDateFormatter::relative(now.addDays(-15).toSecsSinceEpoch(), now, berlin, enUS), u"2 wk. ago"_s);
}
