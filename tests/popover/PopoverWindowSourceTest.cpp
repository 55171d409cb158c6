/*
 * Runs the popover window against a real AppModel through PopoverWindowSource::fromAppModel(), to
 * check that the source reports the model's state and passes on its changes. The model is put into
 * a state, the window is shown, and the panel it picked is read back. Changes reach the window on
 * a later turn of the event loop, so drainEvents() has to run between a change and the check.
 */
#include "app/AppModelFixture.h"
#include "popover/LoadingOrError.h"
#include "popover/PopoverLabel.h"
#include "popover/PopoverScreen.h"
#include "popover/PopoverWindow.h"
#include "popover/ProjectRowView.h"
#include "popover/ProjectsSection.h"
#include "popover/SignInPanel.h"

#include <QPushButton>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

class PopoverWindowSourceTest : public AppModelFixture
{};

} // namespace

TEST_F(PopoverWindowSourceTest, PanelsFollowTheModel)
{
    makeModel();
    AppModel::PreviewState signedOut;
    signedOut.hasToken = false;
    signedOut.browserSignInState = AppModel::BrowserSignInState::failed(u"<b>x</b>"_s);
    model->showPreviewState(signedOut);

    // The source answers from the model at the time of the call, so this one source also serves
    // the failed state that is set further down.
    const PopoverWindowSource source = PopoverWindowSource::fromAppModel(model.get());
    EXPECT_TRUE(source.needsSignIn());
    EXPECT_EQ(source.signIn(),
              (SignInPanel::State{false, SignInPanel::Stage::failed, u"<b>x</b>"_s, model->preferences().baseURL}));

    PopoverWindow window(source, SettingsMenu::Hooks{}, time, time);
    window.showAt(std::nullopt, QRect(900, 10, 20, 20));
    EXPECT_EQ(window.panel(), PopoverWindow::Panel::signIn);
    EXPECT_EQ(window.signInPanel()->bodyLabel()->text(), u"<b>x</b>"_s);

    // Signed in, the first refresh failed: the loading panel shows why, and "Try again" refreshes.
    AppModel::PreviewState failed;
    failed.hasToken = true;
    failed.connectionState = AppModel::ConnectionState::failed;
    failed.errorMessage = u"The server did not answer"_s;
    model->showPreviewState(failed);
    drainEvents();
    EXPECT_EQ(window.panel(), PopoverWindow::Panel::loading);
    EXPECT_EQ(window.loadingPanel()->message()->text(), u"The server did not answer"_s);
}

TEST_F(PopoverWindowSourceTest, TheScreenShowsTheDashboardAndFollowsItsChanges)
{
    startModel();
    ASSERT_TRUE(model->snapshot().has_value());
    PopoverWindow window(PopoverWindowSource::fromAppModel(model.get()), SettingsMenu::Hooks{}, time, time);
    window.showAt(std::nullopt, QRect(900, 10, 20, 20));
    ASSERT_EQ(window.panel(), PopoverWindow::Panel::screen);
    ASSERT_EQ(window.screen()->projects()->rowViews().size(), 1);
    EXPECT_EQ(window.screen()->projects()->rowViews()[0]->row().name, u"Alpha"_s);

    // The live store's changes count too, once per event-loop turn.
    ASSERT_NE(model->liveStore(), nullptr);
    // Counted after the window is shown, so the first build is left out. The two signals fall in
    // the same turn and must add one build, not two.
    const int builds = window.contentBuilds();
    Q_EMIT model->liveStore()->workChanged();
    Q_EMIT model->liveStore()->activityChanged();
    drainEvents();
    EXPECT_EQ(window.contentBuilds(), builds + 1);

    // Signing out is a change of the model: the window rebuilds into the sign-in panel.
    model->clearToken();
    drainEvents();
    EXPECT_EQ(window.panel(), PopoverWindow::Panel::signIn);
}

TEST_F(PopoverWindowSourceTest, AGoneModelLeavesASignedOutPopoverThatDoesNothing)
{
    makeModel();
    const PopoverWindowSource source = PopoverWindowSource::fromAppModel(model.get());
    // The source outlives its model here. Its queries must then answer as if signed out, its
    // operations must return without effect, and its content must equal a default-constructed one.
    model.reset();
    EXPECT_TRUE(source.needsSignIn());
    EXPECT_FALSE(source.hasSnapshot());
    source.signInOperations.begin();
    source.refresh();
    EXPECT_EQ(source.content(time.now()), PopoverContent{});
}
