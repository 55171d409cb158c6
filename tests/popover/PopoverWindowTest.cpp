/*
 * Drives the popover window with a fake model and virtual time, to pin when it builds content,
 * which panel it shows, how long it keeps its widgets and where it sits on the screen. FakeModel
 * supplies the window's source; the window asks it for content when shown, at each whole minute
 * and after changed(). Changes and the release of widgets wait for a turn of the event loop, so
 * tests call drainEvents() before checking them, and timers move only through the virtual clock.
 */
#include "popover/PopoverWindow.h"

#include "PopoverWindowFixtures.h"
#include "popover/DrillHeader.h"
#include "popover/DrillRow.h"
#include "popover/HeaderIconButton.h"
#include "popover/LoadingOrError.h"
#include "popover/NeedsYouSection.h"
#include "popover/PopoverButton.h"
#include "popover/PopoverScreen.h"
#include "popover/ProjectRowView.h"
#include "popover/ProjectsSection.h"
#include "popover/SignInPanel.h"
#include "popover/WorkCard.h"
#include "popover/WorkView.h"
#include "shared/WindowFrame.h"
#include "support/VirtualTime.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The app model as the window sees it: a few flags, content made from a fixture at the asked time.
class FakeModel : public QObject
{
    Q_OBJECT

public:
    bool needsSignIn = false;
    bool hasSnapshot = true;
    PopoverContent base = fixtureContent();
    // One entry for each content request, so its length counts the builds that reached the model
    // and its last entry is the time used.
    QList<QDateTime> asked;
    RecordingActions recorder;

    PopoverWindowSource source()
    {
        PopoverWindowSource source;
        source.needsSignIn = [this] { return needsSignIn; };
        source.hasSnapshot = [this] { return hasSnapshot; };
        source.isConfigured = [] { return true; };
        source.update = [] { return std::nullopt; };
        // Stamps the asked time on a copy of base. Two requests with the same time and an
        // unchanged base therefore give equal content, which the test of widget updates relies on.
        source.content = [this](const QDateTime& at) {
            asked.append(at);
            PopoverContent content = base;
            content.now.clock = at;
            return content;
        };
        source.actions = [this] { return recorder.actions(); };
        source.signIn = [] { return SignInPanel::State{}; };
        source.loading = [] { return LoadingOrError::State{}; };
        // With context as the receiver's context, Qt drops the connection when that object is
        // destroyed, so changed is not called for a window that is gone.
        source.observe = [this](QObject* context, std::function<void()> changed) {
            connect(this, &FakeModel::changed, context, std::move(changed));
        };
        return source;
    }

Q_SIGNALS:
    void changed();
};

class PopoverWindowTest : public PinnedLocale
{
protected:
    // 10:30:20 UTC.
    VirtualTime time{1'715'682'620'000};
    // Must stay declared before window: the source's lambdas hold a plain pointer to the model,
    // and members are destroyed in reverse order, so the window goes first. The same order keeps
    // time alive for it.
    FakeModel model;
    int settingsOpened = 0;
    PopoverWindow window{model.source(), SettingsMenu::Hooks{[this] { ++settingsOpened; }, {}}, time, time};
};

} // namespace

TEST_F(PopoverWindowTest, ShowingRebuildsAtOnceAndNoTimerRunsWhileHidden)
{
    EXPECT_EQ(time.pendingTimers(), 0);
    window.showAt(std::nullopt, QRect(900, 10, 20, 20));
    ASSERT_EQ(model.asked.size(), 1);
    EXPECT_EQ(model.asked[0], time.now());
    EXPECT_EQ(window.panel(), PopoverWindow::Panel::screen);
    ASSERT_EQ(time.pendingTimers(), 1);
    EXPECT_EQ(time.nextDue(), 1'715'682'660'000) << "the next whole minute";

    // The start is 20 seconds past the minute, so 40 seconds lead exactly to 10:31:00, where the
    // timer fires and asks for content at that minute.
    time.advance(40s);
    ASSERT_EQ(model.asked.size(), 2);
    EXPECT_EQ(model.asked[1], QDateTime::fromMSecsSinceEpoch(1'715'682'660'000, Qt::UTC));

    window.dismiss();
    EXPECT_EQ(time.pendingTimers(), 0);
    // Five minutes would pass several minute marks, and the signal would ask for a rebuild; with
    // the window hidden neither may reach the model, so the count stays at 2.
    time.advance(5min);
    Q_EMIT model.changed();
    drainEvents();
    EXPECT_EQ(model.asked.size(), 2) << "nothing is built while hidden";

    window.showAt(std::nullopt, QRect(900, 10, 20, 20));
    EXPECT_EQ(model.asked.size(), 3);
}

TEST_F(PopoverWindowTest, ChangesRebuildOncePerTurnWithTheEntrysTime)
{
    window.showAt(std::nullopt, QRect(900, 10, 20, 20));
    const int builds = window.contentBuilds();
    const int updates = window.widgetUpdates();
    // Content is rebuilt with the time of the entry on show, not the wall clock. Had the extra 5
    // seconds reached the content, its clock would differ and the widgets would be updated for
    // nothing.
    time.setNow(time.nowMilliseconds() + 5000); // the wall clock moves, the entry does not
    Q_EMIT model.changed();
    Q_EMIT model.changed();
    Q_EMIT model.changed();
    drainEvents();
    EXPECT_EQ(window.contentBuilds(), builds + 1);
    EXPECT_EQ(model.asked.last(), window.entryTime());
    EXPECT_EQ(window.widgetUpdates(), updates) << "equal content touches no widget";

    model.base.now.online = 99;
    Q_EMIT model.changed();
    drainEvents();
    EXPECT_EQ(window.widgetUpdates(), updates + 1);
}

TEST_F(PopoverWindowTest, RouteAndFailureSurviveTheMinuteRebuild)
{
    model.base.work = QList<PopoverContent::WorkRow>{
        PopoverContent::WorkRow{workItem(u"w1"_s, u"Post"_s), u"Acme"_s, std::nullopt, std::nullopt}};
    window.showAt(std::nullopt, QRect(900, 10, 20, 20));
    PopoverScreen* screen = window.screen();
    ASSERT_NE(screen, nullptr);
    screen->needsYou()->workRow()->click();
    EXPECT_EQ(screen->route(), PopoverScreen::Route::work);

    WorkCard* card = screen->workView()->card(u"w1"_s);
    // Set before open(), since the recorder looks at the failure when its gate opens. The click
    // alone leaves the approval waiting.
    model.recorder.failure = std::make_shared<TransportError>(QNetworkReply::TimeoutError, u"No"_s);
    card->approveButton()->click();
    model.recorder.open();
    drainEvents();
    ASSERT_EQ(card->failure(), u"No"_s);

    // Sixty seconds cross one minute mark wherever they start, so a rebuild is certain. Comparing
    // the pointers shows that it updates the screen and card in place; new widgets would lose the
    // route and the failure text.
    time.advance(60s);
    EXPECT_EQ(window.screen(), screen);
    EXPECT_EQ(screen->route(), PopoverScreen::Route::work);
    EXPECT_EQ(screen->workView()->card(u"w1"_s), card);
    EXPECT_EQ(card->failure(), u"No"_s);

    screen->workHeader()->backButton()->click();
    EXPECT_EQ(screen->route(), PopoverScreen::Route::home);
}

// The route belongs to the screen, not the window: once the sign-in panel has taken its place, the
// next screen knows nothing of the activity route.
TEST_F(PopoverWindowTest, AScreenMadeAfterAPanelStartsAtHome)
{
    window.showAt(std::nullopt, QRect(900, 10, 20, 20));
    window.screen()->setRoute(PopoverScreen::Route::activity);
    model.needsSignIn = true;
    Q_EMIT model.changed();
    drainEvents();
    EXPECT_EQ(window.panel(), PopoverWindow::Panel::signIn);
    ASSERT_NE(window.signInPanel(), nullptr);
    EXPECT_TRUE(window.signInPanel()->isVisibleTo(&window));

    model.needsSignIn = false;
    Q_EMIT model.changed();
    drainEvents();
    ASSERT_NE(window.screen(), nullptr);
    EXPECT_EQ(window.screen()->route(), PopoverScreen::Route::home);
}

// Dismissing only schedules the release of the widgets for a later turn. Showing the window again
// before that turn must call it off, or the screen in use would be deleted; the QPointer tells a
// deleted screen from one that is kept.
TEST_F(PopoverWindowTest, ClosingReleasesTheWidgetsAndTheNextOpenStartsAtHome)
{
    window.showAt(std::nullopt, QRect(900, 10, 20, 20));
    QPointer<PopoverScreen> screen = window.screen();
    screen->setRoute(PopoverScreen::Route::activity);

    // Opened again before the release's turn: the same screen, on the same route.
    window.dismiss();
    window.showAt(std::nullopt, QRect(900, 10, 20, 20));
    drainEvents();
    EXPECT_EQ(window.screen(), screen);
    EXPECT_EQ(screen->route(), PopoverScreen::Route::activity);

    window.dismiss();
    drainEvents();
    EXPECT_TRUE(screen.isNull());
    EXPECT_EQ(window.screen(), nullptr);
    // Qt holds this attribute while a widget has its native window, so a cleared one means that
    // was destroyed and not just hidden.
    EXPECT_FALSE(window.testAttribute(Qt::WA_WState_Created)) << "the window and its buffer are gone too";

    window.showAt(std::nullopt, QRect(900, 10, 20, 20));
    EXPECT_TRUE(window.isVisible());
    ASSERT_NE(window.screen(), nullptr);
    EXPECT_EQ(window.screen()->route(), PopoverScreen::Route::home);

    // The panels go the same way.
    model.needsSignIn = true;
    Q_EMIT model.changed();
    drainEvents();
    // Taken while the panel is on show, so that it turns null when the panel is deleted after the
    // dismissal.
    QPointer<SignInPanel> panel = window.signInPanel();
    ASSERT_FALSE(panel.isNull());
    window.dismiss();
    drainEvents();
    EXPECT_TRUE(panel.isNull());
    window.showAt(std::nullopt, QRect(900, 10, 20, 20));
    ASSERT_NE(window.signInPanel(), nullptr);
    EXPECT_TRUE(window.signInPanel()->isVisibleTo(&window));
}

// An approval in progress, and then its failure, hold back the release that normally follows a
// close. Without that the card would be deleted along with its screen, and the error would have
// nowhere to appear on reopening.
TEST_F(PopoverWindowTest, AWorkFailureKeepsTheScreenWhenTheWindowCloses)
{
    model.base.work = QList<PopoverContent::WorkRow>{
        PopoverContent::WorkRow{workItem(u"w1"_s, u"Post"_s), u"Acme"_s, std::nullopt, std::nullopt}};
    window.showAt(std::nullopt, QRect(900, 10, 20, 20));
    QPointer<PopoverScreen> screen = window.screen();
    screen->needsYou()->workRow()->click();
    model.recorder.failure = std::make_shared<TransportError>(QNetworkReply::TimeoutError, u"No"_s);
    screen->workView()->card(u"w1"_s)->approveButton()->click();
    (*model.base.work)[0].pending = WorkAction::approve; // as the app model marks it
    // The pending mark has to reach the screen before the window is dismissed, as the fake model
    // does not set it by itself when the approval starts.
    Q_EMIT model.changed();
    drainEvents();

    // Closed while the approval runs: its answer arrives with the popover closed and is shown on reopening.
    window.dismiss();
    drainEvents();
    ASSERT_FALSE(screen.isNull()) << "kept while the approval runs";
    model.recorder.open();
    (*model.base.work)[0].pending.reset();
    // The approval is over and no longer marked pending, so from here on it is the unread failure
    // that keeps the screen, though the window is still closed.
    Q_EMIT model.changed();
    drainEvents();
    ASSERT_FALSE(screen.isNull());
    window.showAt(std::nullopt, QRect(900, 10, 20, 20));
    EXPECT_EQ(window.screen(), screen);
    EXPECT_EQ(screen->route(), PopoverScreen::Route::work);
    EXPECT_EQ(screen->workView()->card(u"w1"_s)->failure(), u"No"_s);
}

TEST_F(PopoverWindowTest, LoadingPanelWhileTheFirstSnapshotLoads)
{
    model.hasSnapshot = false;
    window.showAt(std::nullopt, QRect(900, 10, 20, 20));
    EXPECT_EQ(window.panel(), PopoverWindow::Panel::loading);
    EXPECT_TRUE(window.loadingPanel()->isVisibleTo(&window));
    EXPECT_TRUE(model.asked.isEmpty()) << "no content is assembled without a snapshot";
}

// A drilled-in view is as tall as the home screen but never under 420, so 300 becomes 420 and 612
// stays. With no home height known yet it is 560.
TEST_F(PopoverWindowTest, DrillHeightFollowsTheHomeScreen)
{
    EXPECT_EQ(PopoverScreen::drillHeight(300), 420);
    EXPECT_EQ(PopoverScreen::drillHeight(612), 612);
    EXPECT_EQ(PopoverScreen::drillHeight(std::nullopt), 560);

    window.showAt(std::nullopt, QRect(900, 10, 20, 20));
    PopoverScreen* screen = window.screen();
    ASSERT_TRUE(screen->homeHeight().has_value());
    screen->setRoute(PopoverScreen::Route::activity);
    EXPECT_EQ(screen->preferredHeight(), std::max(420, *screen->homeHeight()));
}

// Moving between the popover's own views keeps it open; opening a board closes it. The header's
// button asks for no particular project, recorded as nullopt, while a row passes its project's id.
TEST_F(PopoverWindowTest, HandOffActionsCloseNavigationDoesNot)
{
    window.showAt(std::nullopt, QRect(900, 10, 20, 20));
    window.screen()->needsYou()->activityRow()->click();
    EXPECT_TRUE(window.isVisible());
    window.screen()->activityHeader()->backButton()->click();
    EXPECT_TRUE(window.isVisible());

    window.screen()->header()->boardButton()->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(model.recorder.boards, (QList<std::optional<QString>>{std::nullopt}));

    // A project's board from its row hands focus to the browser too.
    window.showAt(std::nullopt, QRect(900, 10, 20, 20));
    window.screen()->projects()->rowViews().first()->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(model.recorder.boards.last(), u"p1"_s);
}

TEST_F(PopoverWindowTest, ToggleAfterAnOutsideClose)
{
    window.toggle(std::nullopt, QRect(900, 10, 20, 20));
    ASSERT_TRUE(window.isVisible());
    // A click outside closes the popup; when that click was on the status item, its activation follows.
    window.close();
    // The activation that follows an outside close by 100 ms belongs to the same click and must
    // not reopen the window; after 2 seconds it counts as a new one. toggle() closing the window
    // itself leaves no such pause, so the last toggle opens at once with no time advanced.
    time.advance(100ms);
    window.toggle(std::nullopt, QRect(900, 10, 20, 20));
    EXPECT_FALSE(window.isVisible());

    time.advance(2s);
    window.toggle(std::nullopt, QRect(900, 10, 20, 20));
    EXPECT_TRUE(window.isVisible());
    window.toggle(std::nullopt, QRect(900, 10, 20, 20));
    EXPECT_FALSE(window.isVisible()) << "a second activation closes";
    window.toggle(std::nullopt, QRect(900, 10, 20, 20));
    EXPECT_TRUE(window.isVisible()) << "a close on purpose swallows nothing";
}

TEST_F(PopoverWindowTest, PlacedUnderTheAnchor)
{
    const QRect anchor(500, 0, 20, 20);
    window.showAt(std::nullopt, anchor);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The 400-wide content sits inside the frame's border; without a compositor there is no margin.
    EXPECT_EQ(window.screen()->width(), 400);
    // The 400 of content plus one pixel of border on each side.
    EXPECT_EQ(window.width(), 402);
    EXPECT_EQ(window.visibleFrame(), window.geometry());
    EXPECT_GE(window.y(), available.top());
    EXPECT_LE(window.geometry().bottom(), available.bottom());
    // 201 is half of the 402-wide window. The anchor's centre is at 509, so the window starts at
    // 308 if the screen has room. QRect::right() is one less than the true edge, hence the + 1 in
    // the upper limit.
    EXPECT_EQ(window.x(), std::clamp(anchor.center().x() - 201, available.left(), available.right() + 1 - 402));
}

TEST_F(PopoverWindowTest, WithACompositorTheVisibleFrameIsPlacedAndTheShadowsMarginIsNotThePopover)
{
    // Set before showAt(), because the window asks the probe as it opens; a change while it is
    // open would not show until the next time.
    window.frame().setProbe([] { return WindowCompositing::Facts{true, true}; });
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const int margin = WindowFrame::shadowMargin;
    // Against the right edge and just under the top: the visible frame is clamped to the screen and
    // keeps its gap from the anchor; the margin reaches past both edges.
    const QRect anchor(available.right() - 10, available.top() - 20, 20, 20);
    window.showAt(std::nullopt, anchor);
    ASSERT_TRUE(window.isVisible());
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    // The anchor's centre is next to the right edge, so the frame is pushed left until it ends
    // there. The anchor's bottom edge touches the top of the free area, so the frame starts the
    // gap below it, and the wider shadow margin puts the window's own top above the area.
    const QRect visible = window.visibleFrame();
    EXPECT_EQ(visible.width(), 402);
    EXPECT_EQ(visible.right(), available.right());
    EXPECT_EQ(visible.top(), anchor.bottom() + 1 + PopoverWindowPlacement::gap);
    EXPECT_LT(window.y(), available.top());
    EXPECT_EQ(window.geometry(), visible.adjusted(-margin, -margin, margin, margin));
    // The extra pixel is the border between the shadow margin and the content.
    EXPECT_EQ(window.screen()->mapTo(&window, QPoint(0, 0)), QPoint(margin + 1, margin + 1));

    // A click inside the frame keeps it open; one in the margin closes it like a click outside, so
    // the status item's activation that may follow does not open it again.
    const QPoint inside = window.frame().visibleRect().center();
    QTest::mouseClick(&window, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(window.isVisible());
    // Half the margin from the left edge, at mid height, lies within the window but outside the
    // visible frame.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(margin / 2, window.height() / 2));
    EXPECT_FALSE(window.isVisible());
    time.advance(100ms);
    window.toggle(std::nullopt, QRect(900, 10, 20, 20));
    EXPECT_FALSE(window.isVisible());

    // The display is asked again at each open: without the compositor, square and no margin.
    window.frame().setProbe([] { return WindowCompositing::Facts{false, true}; });
    // Goes past the time in which an activation after an outside close is ignored, so this toggle
    // opens the window.
    time.advance(2s);
    window.toggle(std::nullopt, QRect(900, 10, 20, 20));
    ASSERT_TRUE(window.isVisible());
    EXPECT_FALSE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(window.visibleFrame(), window.geometry());
}

// Window and Mid get colours of the test's own, so a pixel of the border can be told from the
// background whatever the desktop theme is.
TEST_F(PopoverWindowTest, FramedByABorderWithRoundedCornersAndAShadowWhereTheDisplayComposites)
{
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0xee, 0xee, 0xf0));
    palette.setColor(QPalette::Mid, QColor(0x80, 0x20, 0x20));
    window.setPalette(palette);
    const QColor mid(0x80, 0x20, 0x20);

    window.showAt(std::nullopt, QRect(500, 0, 20, 20));
    QImage square = window.grab().toImage();
    // The border runs round the edge, corners included.
    for (const QPoint& edge : {QPoint(0, 0), QPoint(square.width() / 2, 0), QPoint(0, square.height() / 2),
                               QPoint(square.width() - 1, square.height() - 1)}) {
        EXPECT_EQ(square.pixelColor(edge).rgb(), mid.rgb()) << edge.x() << "," << edge.y();
    }
    // Closed first because the frame takes up the new probe's answer only when the window opens
    // again.
    window.dismiss();

    window.frame().setProbe([] { return WindowCompositing::Facts{true, true}; });
    window.showAt(std::nullopt, QRect(500, 0, 20, 20));
    const QImage framed = window.grab().toImage();
    const QRect visible = window.frame().visibleRect();
    // The border's middle is in the mid colour; its corner is cut round, showing the shadow's faint
    // edge at most; the shadow darkens the margin under the frame and fades out towards the edge.
    EXPECT_EQ(framed.pixelColor(visible.center().x(), visible.top()).rgb(), mid.rgb());
    // The frame's corner pixel lies outside the rounded arc, so neither border nor background may
    // cover it; an opaque one would mean a square corner.
    EXPECT_LT(framed.pixelColor(visible.topLeft()).alpha(), 128);
    const int below = framed.pixelColor(visible.center().x(), visible.bottom() + 4).alpha();
    EXPECT_GT(below, 10);
    // The last row of the image is the outer end of the shadow margin and must be fainter than the
    // point 4 pixels under the frame.
    EXPECT_LT(framed.pixelColor(visible.center().x(), framed.height() - 1).alpha(), below);
    EXPECT_EQ(framed.pixelColor(0, 0).alpha(), 0);
    // The content reaches the border but not past the rounded corner.
    EXPECT_EQ(framed.pixelColor(visible.center()).alpha(), 255);
}

#include "PopoverWindowTest.moc"
