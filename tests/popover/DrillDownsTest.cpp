/*
 * Feeds hand-made content to the work and activity views and checks the cards, rows and wording
 * they show, without a model or a server. Calling setContent again is a rebuild that matches
 * widgets to items by id, so several tests keep a pointer and compare it afterwards.
 * RecordingActions notes an action as soon as a button is clicked but holds its outcome until
 * open() is called. Draining events after that lets the card take up the result.
 */
#include "PopoverWindowFixtures.h"
#include "popover/ActivityRowView.h"
#include "popover/ActivityView.h"
#include "popover/EmptyNote.h"
#include "popover/PopoverButton.h"
#include "popover/PopoverLabel.h"
#include "popover/PopoverPlainButton.h"
#include "popover/SectionLabel.h"
#include "popover/WorkCard.h"
#include "popover/WorkView.h"
#include "support/VirtualTime.h"

#include <QScrollArea>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

// The expected texts, such as 10:20 AM, depend on the locale, so these tests need it fixed.
class DrillDownsTest : public PinnedLocale
{};

// By default an item can be approved and rejected and has no action under way. The project is
// called Acme in each row, which the meta line tests rely on.
PopoverContent::WorkRow row(const QString& id, std::optional<WorkAction> pending = std::nullopt,
                            QList<QString> actions = {u"approve"_s, u"reject"_s})
{
    return PopoverContent::WorkRow{workItem(id, u"Post to X"_s, std::move(actions)), u"Acme"_s, std::nullopt, pending};
}

PopoverContent withWork(QList<PopoverContent::WorkRow> rows)
{
    PopoverContent content = fixtureContent();
    content.work = std::move(rows);
    return content;
}

} // namespace

TEST_F(DrillDownsTest, EmptyStates)
{
    PopoverContent content = fixtureContent();
    // Absent and empty mean different things: an absent list has not been read yet and is worded
    // as loading, while an empty one, set further down, is a known result.
    content.work.reset();
    content.activity.reset();
    WorkView work;
    ActivityView activity;
    work.setContent(content, PopoverActions{});
    activity.setContent(content, PopoverActions{});
    EXPECT_EQ(work.emptyNote()->text(), u"Loading work…"_s);
    EXPECT_EQ(activity.emptyNote()->text(), u"Loading activity…"_s);
    // The views are never shown, so isVisible() would be false for each child; isVisibleTo asks
    // whether the child would appear if its parent did.
    EXPECT_FALSE(work.scrollArea()->isVisibleTo(&work));

    content.work = QList<PopoverContent::WorkRow>{};
    content.activity = QList<PopoverActivityRow>{};
    work.setContent(content, PopoverActions{});
    activity.setContent(content, PopoverActions{});
    EXPECT_EQ(work.emptyNote()->text(), u"Nothing is waiting for your approval."_s);
    EXPECT_EQ(work.emptyNote()->symbol(), PopoverSymbol::checkCircle);
    EXPECT_EQ(activity.emptyNote()->text(), u"Nothing recorded in the last 14 days."_s);
}

TEST_F(DrillDownsTest, ButtonSetsAndPendingLabels)
{
    using Buttons = WorkCard::Buttons;
    // The fields are the approve label, the reject label and whether the buttons can be pressed. A
    // label without a value means the button is not offered; a pending action changes its own
    // label and disables the whole set.
    EXPECT_EQ(WorkCard::buttons(row(u"a"_s)), (Buttons{u"Approve"_s, u"Reject"_s, true}));
    EXPECT_EQ(WorkCard::buttons(row(u"a"_s, WorkAction::approve)), (Buttons{u"Approving…"_s, u"Reject"_s, false}));
    EXPECT_EQ(WorkCard::buttons(row(u"a"_s, WorkAction::reject)), (Buttons{u"Approve"_s, u"Rejecting…"_s, false}));
    // Action names are matched without regard to case, and since reject is not listed that button
    // is left out.
    EXPECT_EQ(WorkCard::buttons(row(u"a"_s, std::nullopt, {u"APPROVE"_s})),
              (Buttons{u"Approve"_s, std::nullopt, true}));
    // Neither decision is offered here, yet the set still counts as enabled, because only a
    // pending action turns that off.
    EXPECT_EQ(WorkCard::buttons(row(u"a"_s, std::nullopt, {u"edit"_s})), (Buttons{std::nullopt, std::nullopt, true}));

    WorkCard card(row(u"a"_s, WorkAction::approve), fixtureClock(), PopoverActions{});
    EXPECT_EQ(card.approveButton()->label(), u"Approving…"_s);
    EXPECT_FALSE(card.approveButton()->isEnabledTo(&card) && card.approveButton()->isEnabled());
    EXPECT_FALSE(card.rejectButton()->isEnabled());
    // Review is blocked too while a decision is pending, although it is not itself the action
    // under way.
    EXPECT_FALSE(card.reviewButton()->isEnabled());
}

TEST_F(DrillDownsTest, MetaLine)
{
    PopoverContent::WorkRow work = row(u"a"_s);
    EXPECT_EQ(WorkCard::metaText(work), u"Acme"_s);
    // A channel of blanks counts as no channel, so no separator is left dangling after the project
    // name.
    work.item.targetChannel = u"  "_s;
    EXPECT_EQ(WorkCard::metaText(work), u"Acme"_s);
    // The channel is trimmed, its underscore becomes a space and each word gets a capital.
    work.item.targetChannel = u" email_newsletter "_s;
    EXPECT_EQ(WorkCard::metaText(work), u"Acme · Email Newsletter"_s);

    const QTimeZone zone("America/New_York"_ba);
    // An absent time, zero and a negative number are all treated as no time, so a card does not
    // show a date around 1970.
    for (const std::optional<qint64>& none :
         {std::optional<qint64>(), std::optional<qint64>(0), std::optional<qint64>(-5)}) {
        work.item.createAt = none;
        EXPECT_EQ(WorkCard::timeText(work.item, fixtureClock(), zone, QLocale()), std::nullopt);
    }
    // Seconds and milliseconds read alike.
    work.item.createAt = fixtureClock().addSecs(-7200).toSecsSinceEpoch();
    const auto seconds = WorkCard::timeText(work.item, fixtureClock(), zone, QLocale());
    work.item.createAt = fixtureClock().addSecs(-7200).toMSecsSinceEpoch();
    EXPECT_EQ(WorkCard::timeText(work.item, fixtureClock(), zone, QLocale()), seconds);
    // Two absent texts would compare equal as well, so this makes sure that there really is one.
    EXPECT_TRUE(seconds && seconds->contains(u"2"_s));
}

TEST_F(DrillDownsTest, FailureShownClearedOnRetryAndKeptAcrossRebuilds)
{
    // Declared before the view and therefore destroyed after it, so the view never holds actions
    // of a recorder that is gone.
    RecordingActions recorder;
    WorkView view;
    PopoverContent content = withWork({row(u"a"_s), row(u"b"_s)});
    view.setContent(content, recorder.actions());
    WorkCard* card = view.card(u"a"_s);
    EXPECT_EQ(view.heading()->titleLabel()->text(), u"2 waiting for your approval"_s);

    recorder.failure = std::make_shared<TransportError>(QNetworkReply::TimeoutError, u"The server did not answer"_s);
    card->approveButton()->click();
    // The action is recorded by the click itself, before open() lets it finish with the failure
    // set above.
    ASSERT_EQ(recorder.acts.size(), 1);
    EXPECT_EQ(recorder.acts[0].action, WorkAction::approve);
    EXPECT_EQ(recorder.acts[0].itemID, u"a"_s);
    recorder.open();
    drainEvents();
    EXPECT_EQ(card->failure(), u"The server did not answer"_s);
    EXPECT_TRUE(card->failureLabel()->isVisibleTo(card));

    // A rebuild (the minute's, another item gone) keeps the card and its failure.
    content.work->removeLast();
    content.now.clock = content.now.clock.addSecs(60);
    view.setContent(content, recorder.actions());
    // The same pointer shows that the card was reused. A new card for the same id would have lost
    // the failure, which lives in the card and not in the content.
    EXPECT_EQ(view.card(u"a"_s), card);
    EXPECT_EQ(card->failure(), u"The server did not answer"_s);

    // Trying again clears it at once.
    card->rejectButton()->click();
    // Checked before open(), while the second action is still held: the old message goes at the
    // click and not when the new result arrives.
    EXPECT_EQ(card->failure(), std::nullopt);
    EXPECT_FALSE(card->failureLabel()->isVisibleTo(card));
    // Replaces the earlier failure while the action is held, so this attempt ends as cancelled and
    // not as timed out.
    recorder.failure = std::make_shared<Cancelled>();
    recorder.open();
    drainEvents();
    EXPECT_EQ(card->failure(), std::nullopt) << "a cancelled action shows nothing";

    card->reviewButton()->click();
    EXPECT_EQ(recorder.boards, (QList<std::optional<QString>>{u"p1"_s}));
}

TEST_F(DrillDownsTest, ClosingMidActionIsSafe)
{
    RecordingActions recorder;
    recorder.failure = std::make_shared<TransportError>(QNetworkReply::TimeoutError, u"late"_s);
    // Allocated by hand because the view has to be destroyed in the middle of the test, while its
    // action is still held.
    auto* view = new WorkView;
    view->setContent(withWork({row(u"a"_s)}), recorder.actions());
    view->card(u"a"_s)->approveButton()->click();
    delete view;
    // The failure arrives after the card is gone. The test is mainly that resuming here touches no
    // destroyed widget; the count below only confirms that the click had started the action.
    recorder.open();
    drainEvents();
    EXPECT_EQ(recorder.acts.size(), 1);
}

TEST_F(DrillDownsTest, ActivityDaysAndRows)
{
    RecordingActions recorder;
    const QDateTime clock = fixtureClock();
    PopoverContent content = fixtureContent();
    // The fixture's clock reads 10:30, so the first two events fall at 10:20 and 9:30 on the same
    // day and the third a full day earlier.
    content.activity = QList<PopoverActivityRow>{
        activityRow(u"e1"_s, u"Payment $49.00"_s, clock.addSecs(-600)),
        activityRow(u"e2"_s, u"A source stopped syncing"_s, clock.addSecs(-3600), true),
        activityRow(u"e3"_s, u"Sign-up completed"_s, clock.addDays(-1)),
    };
    content.faviconURLs.insert(u"p1"_s, u"https://acme.example/favicon.ico"_s);
    ActivityView view;
    view.setContent(content, recorder.actions());
    ASSERT_EQ(view.days().size(), 2);
    EXPECT_EQ(view.days()[0], (std::pair<QString, QStringList>{u"Today"_s, {u"e1"_s, u"e2"_s}}));
    EXPECT_EQ(view.days()[1].first, u"Yesterday"_s);
    // A divider separates a row from the one above it in the same day, so the first row of a day
    // has none.
    EXPECT_FALSE(view.row(u"e1"_s)->dividerAbove());
    EXPECT_TRUE(view.row(u"e2"_s)->dividerAbove());
    EXPECT_FALSE(view.row(u"e3"_s)->dividerAbove()) << "a day of one row has no divider";
    EXPECT_FALSE(view.row(u"e1"_s)->showsWarning());
    EXPECT_TRUE(view.row(u"e2"_s)->showsWarning());
    EXPECT_EQ(view.row(u"e1"_s)->metaLabel()->text(), u"Acme · from Newsletter"_s);
    // The character before AM is a narrow no-break space, as the locale data writes it; an
    // ordinary space would not match.
    EXPECT_EQ(view.row(u"e1"_s)->timeLabel()->text(), u"10:20\u202FAM"_s);

    // Kept by id across a rebuild that adds a newer event.
    ActivityRowView* kept = view.row(u"e2"_s);
    // Added at the front because the list runs from newest to oldest. The row for e1 is then no
    // longer the first of its day and must gain a divider although it existed before.
    content.activity->prepend(activityRow(u"e0"_s, u"Refund"_s, clock.addSecs(-60)));
    view.setContent(content, recorder.actions());
    EXPECT_EQ(view.row(u"e2"_s), kept);
    EXPECT_EQ(view.days()[0].second, (QStringList{u"e0"_s, u"e1"_s, u"e2"_s}));
    EXPECT_TRUE(view.row(u"e1"_s)->dividerAbove());

    view.row(u"e3"_s)->click();
    EXPECT_EQ(recorder.boards, (QList<std::optional<QString>>{u"p1"_s}));
}

TEST_F(DrillDownsTest, ActivityMetaWithoutDetail)
{
    PopoverActivityRow row = activityRow(u"e"_s, u"t"_s, fixtureClock());
    row.detail.reset();
    EXPECT_EQ(ActivityRowView::metaText(row), u"Acme"_s);
}

TEST_F(DrillDownsTest, ARowThatChangesDayWhileOpenMovesToItsNewGroup)
{
    // Open across local midnight: the same content, worded a day later.
    PopoverContent content = fixtureContent();
    content.activity =
        QList<PopoverActivityRow>{activityRow(u"e1"_s, u"Payment $49.00"_s, fixtureClock().addSecs(-600))};
    ActivityView view;
    view.setContent(content, PopoverActions{});
    ActivityRowView* kept = view.row(u"e1"_s);
    ASSERT_EQ(view.days(), (QList<std::pair<QString, QStringList>>{{u"Today"_s, {u"e1"_s}}}));

    // Only the clock moves. The event keeps its time, so the day heading has to be worked out
    // again on each setContent and not stored with the row.
    content.now.clock = content.now.clock.addDays(1);
    view.setContent(content, PopoverActions{});
    EXPECT_EQ(view.days(), (QList<std::pair<QString, QStringList>>{{u"Yesterday"_s, {u"e1"_s}}}));
    EXPECT_EQ(view.row(u"e1"_s), kept);
    drainEvents(); // the emptied "Today" group is gone now
    // The row has to move to the new day's card before the old card is deleted, since a Qt parent
    // deletes its children along with itself. Reading the title below also needs the row to be
    // alive.
    EXPECT_EQ(kept->parentWidget(), view.dayCard(0));
    EXPECT_EQ(kept->titleLabel()->text(), u"Payment $49.00"_s);
}
