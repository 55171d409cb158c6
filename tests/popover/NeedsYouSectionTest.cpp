/*
 * Checks how the section turns the popover's content into the detail lines of its two rows, a
 * badge and an optional note card. An optional that is not set means the data is still loading,
 * while an empty list means there is nothing to show, and the two give different texts. Most tests
 * change one content object step by step and pass it to setContent() again, so they also cover the
 * move from one state to the next. Clicks are followed through callbacks that record the route or
 * board asked for.
 */
#include "popover/NeedsYouSection.h"

#include "PopoverWindowFixtures.h"
#include "popover/CountBadge.h"
#include "popover/DrillRow.h"
#include "popover/NimbraCard.h"
#include "popover/PopoverButton.h"
#include "popover/PopoverPlainButton.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

// Adds nothing to PinnedLocale but a suite name of its own; the expected texts below are English.
class NeedsYouSectionTest : public PinnedLocale
{};

// The time is in milliseconds since the epoch. Without one the row still counts as waiting but has
// no age to show.
PopoverContent::WorkRow workRow(const QString& id, std::optional<qint64> createAt)
{
    WorkItem item = workItem(id, u"Post to X"_s);
    item.createAt = createAt;
    return PopoverContent::WorkRow{item, u"Acme"_s, std::nullopt, std::nullopt};
}

NimbraNote note(std::optional<QString> label, std::optional<QString> confidence = std::nullopt)
{
    NimbraNote note;
    note.id = u"n1"_s;
    note.projectID = u"p1"_s;
    note.title = u"Sign-ups doubled"_s;
    note.confidence = std::move(confidence);
    // No label means a note without an action. A blank label still makes an action, and the card
    // has to treat both as having nothing to offer.
    if (label) {
        note.action = NimbraNote::Action{label, u"ignored"_s};
    }
    return note;
}

} // namespace

TEST_F(NeedsYouSectionTest, WorkAndActivityDetails)
{
    PopoverContent content = fixtureContent();
    content.work.reset();
    content.activity.reset();
    EXPECT_EQ(NeedsYouSection::workDetail(content), u"Loading…"_s);
    EXPECT_EQ(NeedsYouSection::activityDetail(content), u"Loading…"_s);

    // A list that is set but empty: loading is over and nothing was found.
    content.work = QList<PopoverContent::WorkRow>{};
    content.activity = QList<PopoverActivityRow>{};
    EXPECT_EQ(NeedsYouSection::workDetail(content), u"Nothing waiting for your approval"_s);
    EXPECT_EQ(NeedsYouSection::activityDetail(content), u"Nothing new today"_s);

    content.work = QList<PopoverContent::WorkRow>{workRow(u"w1"_s, std::nullopt)};
    EXPECT_EQ(NeedsYouSection::workDetail(content), u"Waiting for approval"_s);
    // Counted from the content's own clock, so the age is three days whenever the test runs.
    const qint64 threeDaysAgo = content.now.clock.addDays(-3).toMSecsSinceEpoch();
    content.work->append(workRow(u"w2"_s, threeDaysAgo));
    // The first row has no time and is passed over for the age, so "oldest" comes from the second
    // alone.
    EXPECT_EQ(NeedsYouSection::workDetail(content), u"Waiting for approval · oldest 3 days"_s);

    content.activityToday = u"2 sign-ups"_s;
    // The word "today" is added to the summary, which counts even though the activity list is
    // still empty.
    EXPECT_EQ(NeedsYouSection::activityDetail(content), u"2 sign-ups today"_s);
}

TEST_F(NeedsYouSectionTest, BadgeOnlyWhileWorkWaits)
{
    std::optional<PopoverScreenRoute> opened;
    // click() calls this before it returns, so the route can be compared on the next line. A route
    // that was never set would not equal any expected one.
    NeedsYouSection section([&](PopoverScreenRoute route) { opened = route; });
    PopoverContent content = fixtureContent();
    content.work.reset();
    section.setContent(content, PopoverActions{});
    EXPECT_EQ(section.workRow()->detail(), u"Loading…"_s);
    EXPECT_EQ(section.workRow()->badge(), nullptr);

    content.work = QList<PopoverContent::WorkRow>{};
    section.setContent(content, PopoverActions{});
    EXPECT_EQ(section.workRow()->badge(), nullptr);

    // Three rows without times: the badge counts rows, whatever their age.
    content.work = QList<PopoverContent::WorkRow>{workRow(u"a"_s, {}), workRow(u"b"_s, {}), workRow(u"c"_s, {})};
    section.setContent(content, PopoverActions{});
    ASSERT_NE(section.workRow()->badge(), nullptr);
    EXPECT_EQ(section.workRow()->badge()->text(), u"3"_s);
    EXPECT_TRUE(section.workRow()->badge()->emphasized());
    EXPECT_EQ(section.activityRow()->badge(), nullptr);
    EXPECT_EQ(section.nimbraCard(), nullptr);

    section.workRow()->click();
    EXPECT_EQ(opened, PopoverScreenRoute::work);
    section.activityRow()->click();
    EXPECT_EQ(opened, PopoverScreenRoute::activity);
}

TEST_F(NeedsYouSectionTest, NoteCard)
{
    // Space at the ends is dropped and each word gets one capital, so " hIGH " becomes "High".
    // Blank text counts the same as none.
    EXPECT_EQ(NimbraCard::confidenceText(u" hIGH "_s), u"High confidence"_s);
    EXPECT_EQ(NimbraCard::confidenceText(u"very high"_s), u"Very High confidence"_s);
    EXPECT_EQ(NimbraCard::confidenceText(u"  "_s), std::nullopt);
    EXPECT_EQ(NimbraCard::confidenceText(std::nullopt), std::nullopt);
    EXPECT_EQ(NimbraCard::actionLabel(note(u"  "_s)), std::nullopt);
    EXPECT_EQ(NimbraCard::actionLabel(note(std::nullopt)), std::nullopt);
    EXPECT_EQ(NimbraCard::moreText(0), std::nullopt);
    EXPECT_EQ(NimbraCard::moreText(2), u"2 more on the board"_s);

    RecordingActions recorder;
    NimbraCard card(PopoverContent::Nimbra{note(u" R&D plan "_s), u"Acme \"Labs\""_s, std::nullopt, 2},
                    recorder.actions());
    ASSERT_NE(card.actionButton(), nullptr);
    EXPECT_EQ(card.actionButton()->label(), u"R&D plan"_s);
    // A single ampersand in a button's text marks a shortcut key, so it is doubled to be drawn as
    // one. The label keeps the plain form, and the tooltip holds it escaped as rich text.
    EXPECT_EQ(card.actionButton()->text(), u"R&&D plan"_s);
    EXPECT_EQ(card.actionButton()->toolTip(), PopoverStyle::tooltip(u"R&D plan"_s));
    EXPECT_TRUE(card.actionButton()->toolTip().contains(u"R&amp;D plan"_s));
    card.actionButton()->click();
    card.moreButton()->click();
    // The action opens the board of the note's project, p1; the button for further notes names no
    // project.
    EXPECT_EQ(recorder.boards, (QList<std::optional<QString>>{u"p1"_s, std::nullopt}));

    // Without an action and with no further notes, neither button is made, so callers have to
    // expect null.
    NimbraCard bare(PopoverContent::Nimbra{note(std::nullopt), QString(), std::nullopt, 0}, recorder.actions());
    EXPECT_EQ(bare.actionButton(), nullptr);
    EXPECT_EQ(bare.moreButton(), nullptr);
}

TEST_F(NeedsYouSectionTest, ANoteAppearsAboveTheRows)
{
    NeedsYouSection section([](PopoverScreenRoute) {});
    PopoverContent content = fixtureContent();
    content.nimbra = PopoverContent::Nimbra{note(u"Open"_s), u"Acme"_s, std::nullopt, 0};
    section.setContent(content, PopoverActions{});
    ASSERT_NE(section.nimbraCard(), nullptr);
    // Kept to compare by address: equal content must leave the same card in place, not an
    // identical new one.
    NimbraCard* card = section.nimbraCard();
    // The same note keeps its card.
    section.setContent(content, PopoverActions{});
    EXPECT_EQ(section.nimbraCard(), card);
    // Taking the note away removes the card, and the accessor returns null again.
    content.nimbra.reset();
    section.setContent(content, PopoverActions{});
    EXPECT_EQ(section.nimbraCard(), nullptr);
}
