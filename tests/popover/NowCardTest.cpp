/*
 * Hands PopoverContent::Now values to a NowCard and reads the texts back from its labels, and runs
 * the static text and dot functions through tables of cases. Each test builds its own card, so
 * nothing carries over between tests. The clock in each value is a fixed time, apart from the
 * shared fixture content, so the axis and "since" texts can be compared literally.
 */
#include "popover/NowCard.h"

#include "PopoverWindowFixtures.h"
#include "popover/LinkStatus.h"
#include "popover/MinuteBarsView.h"
#include "popover/PopoverLabel.h"
#include "popover/TodayLine.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

// The expected texts use US grouping and a 12-hour clock, so tests that read the default QLocale()
// need this fixture, not a plain TEST.
class NowCardTest : public PinnedLocale
{};

// 14 May 2024 is a Tuesday, which is why the link table expects "Mon" for a time one day earlier.
QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2024, 5, 14), QTime(hour, minute), QTimeZone("America/New_York"_ba));
}

} // namespace

TEST_F(NowCardTest, WithoutAStore)
{
    NowCard card;
    PopoverContent::Now now;
    now.clock = at(10, 30);
    card.setNow(now);
    // No online count is set: a dash stands for "not known", while 0 would be a real count.
    EXPECT_EQ(card.onlineLabel()->text(), u"\u2013"_s);
    EXPECT_EQ(card.onlineWordsLabel()->text(), u"visitors online"_s);
    EXPECT_EQ(card.linkStatus()->text(), u"Connecting…"_s);
    EXPECT_EQ(LinkStatus::dot({std::nullopt, std::nullopt, now.clock}),
              (LinkStatus::Dot{PopoverStyle::Colour::primary, 0.25, false}));
    EXPECT_TRUE(card.minuteBars()->columns().isEmpty());
    // Without minute columns the axis has no span, so both ends show the clock's time.
    EXPECT_EQ(card.axisStartLabel()->text(), u"10:30\u202FAM"_s);
    EXPECT_EQ(card.axisEndLabel()->text(), u"10:30\u202FAM"_s);
    // The card is never shown, so isVisible() would be false regardless; isVisibleTo() asks only
    // whether the line is hidden within the card.
    EXPECT_FALSE(card.todayLine()->isVisibleTo(&card));
}

TEST_F(NowCardTest, OnlineWords)
{
    EXPECT_EQ(NowCard::onlineText(1, QLocale()), u"1"_s);
    EXPECT_EQ(NowCard::onlineWords(1), u"visitor online"_s);
    EXPECT_EQ(NowCard::onlineText(0, QLocale()), u"0"_s);
    EXPECT_EQ(NowCard::onlineWords(0), u"visitors online"_s);
    EXPECT_EQ(NowCard::onlineText(12345, QLocale()), u"12,345"_s);
}

TEST_F(NowCardTest, LinkStatusTable)
{
    using Link = LiveStore::Link;
    using Colour = PopoverStyle::Colour;
    const QDateTime clock = at(10, 30);
    const QDateTime stale = at(10, 5);
    struct Case
    {
        std::optional<Link> link;
        std::optional<QDateTime> staleSince;
        QString text;
        LinkStatus::Dot dot;
    };
    // A stale time turns a retrying, stopped, connecting or missing link into "No connection
    // since", but a live or signed-out link keeps its own words.
    const Case cases[] = {
        {Link::retrying(clock.addSecs(30)), stale, u"No connection since 10:05\u202FAM"_s, {Colour::orange, 1, false}},
        {Link::retrying(clock.addSecs(30)), std::nullopt, u"Reconnecting…"_s, {Colour::orange, 1, false}},
        // Stale figures on a live link are not the link's fault.
        {Link::live(), stale, u"Live"_s, {Colour::green, 1, true}},
        {Link::signedOut(), stale, u"Signed out"_s, {Colour::primary, 0.25, false}},
        {Link::connecting(), std::nullopt, u"Connecting…"_s, {Colour::primary, 0.25, false}},
        {Link::stopped(), stale, u"No connection since 10:05\u202FAM"_s, {Colour::orange, 1, false}},
        {std::nullopt, stale, u"No connection since 10:05\u202FAM"_s, {Colour::orange, 1, false}},
        // Lost yesterday: the weekday comes with the time.
        {Link::connecting(),
         at(10, 5).addDays(-1),
         u"No connection since Mon 10:05\u202FAM"_s,
         {Colour::orange, 1, false}},
    };
    for (const Case& c : cases) {
        const LinkStatus::State state{c.link, c.staleSince, clock};
        EXPECT_EQ(LinkStatus::text(state, QTimeZone("America/New_York"_ba), QLocale()), c.text);
        // The dot's failure message carries the expected text, since the dot alone would not tell
        // which row failed.
        EXPECT_EQ(LinkStatus::dot(state), c.dot) << c.text.toStdString();
    }
}

TEST_F(NowCardTest, LiveWithStaleFigures)
{
    NowCard card;
    PopoverContent::Now now;
    now.clock = at(10, 30);
    now.link = LiveStore::Link::live();
    now.staleSince = at(10, 20);
    card.setNow(now);
    EXPECT_EQ(card.linkStatus()->text(), u"Live"_s);
    EXPECT_EQ(card.onlineLabel()->text(), u"\u2013"_s);
}

TEST_F(NowCardTest, AxisOfThirtyColumns)
{
    NowCard card;
    PopoverContent::Now now;
    now.clock = at(10, 30);
    now.minutes = QList<std::optional<double>>(30, 4.0);
    card.setNow(now);
    // One column per minute with the clock's minute last, so the first is 29 minutes back: 10:30
    // gives 10:01, not 10:00.
    EXPECT_EQ(card.axisStartLabel()->text(), u"10:01\u202FAM"_s);
    EXPECT_EQ(card.axisEndLabel()->text(), u"10:30\u202FAM"_s);
    EXPECT_EQ(card.minuteBars()->columns().size(), 30);
}

TEST_F(NowCardTest, TodayLine)
{
    const QLocale locale;
    using Figure = PopoverTodaySummary::Figure;
    struct Case
    {
        double value;
        TodayLine::FigureText expected;
    };
    // The noun follows the rounded number, not the raw value: 1.4 reads "1 visitor". Halves go to
    // the even neighbour, so 0.5 gives 0 and 1.5 gives 2.
    const Case cases[] = {
        {1, {u"1"_s, u"visitor"_s}},         {2, {u"2"_s, u"visitors"_s}},  {2.6, {u"3"_s, u"visitors"_s}},
        {0.5, {u"0"_s, u"visitors"_s}},      {1.4, {u"1"_s, u"visitor"_s}}, {1.5, {u"2"_s, u"visitors"_s}},
        {1234, {u"1,234"_s, u"visitors"_s}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TodayLine::figureText(Figure{c.value, u"visitor"_s, u"visitors"_s}, locale), c.expected) << c.value;
    }

    NowCard card;
    PopoverContent::Now now;
    now.clock = at(10, 30);
    now.today = PopoverTodaySummary{at(10, 28), {}};
    card.setNow(now);
    EXPECT_FALSE(card.todayLine()->isVisibleTo(&card)) << "a summary without figures shows no line";

    // The same card gets figures now, so the line must come back after having been hidden.
    now.today->figures = {Figure{1, u"visitor"_s, u"visitors"_s}, Figure{2.6, u"sign-up"_s, u"sign-ups"_s}};
    card.setNow(now);
    EXPECT_TRUE(card.todayLine()->isVisibleTo(&card));
    EXPECT_EQ(card.todayLine()->texts(),
              (QStringList{u"Today"_s, u"1"_s, u"visitor"_s, u"3"_s, u"sign-ups"_s, u"by 10:28\u202FAM"_s}));
}

TEST_F(NowCardTest, AnEqualValueChangesNothing)
{
    NowCard card;
    PopoverContent::Now now = fixtureContent().now;
    // setNow returns whether the value differed from the one the card holds.
    EXPECT_TRUE(card.setNow(now));
    EXPECT_FALSE(card.setNow(now));
}
