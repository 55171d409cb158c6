/*
 * Opens the settings window on its account pane and works its fields and buttons as a user would,
 * then checks the texts, the focus, the model and what was stored. The model comes either from
 * startModel, for tests that connect or sign out, or from a preview state pushed into it, for
 * tests that need a given sign-in state. It has to be set up before openAccount, which hands out
 * the pane. Connecting and signing out end later than the click that starts them, so tests wait
 * for the model or pane and then drain events before reading the result.
 */
#include "settings/AccountSettingsPane.h"

#include "settings/BrowserSignInStatus.h"
#include "settings/SettingsCaption.h"
#include "settings/SettingsFixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>

namespace pelorin::test {
namespace {

using SignIn = AppModel::BrowserSignInState;
using Kind = BrowserSignInStatus::Shown::Kind;

class AccountSettingsPaneTest : public SettingsFixture
{
protected:
    // Goes through the current window, so a reference from here must not be used after
    // window.reset(); call openAccount again for the new window's pane.
    AccountSettingsPane& pane() { return *window->view()->accountPane(); }

    AccountSettingsPane& openAccount()
    {
        openOn(SettingsView::Pane::account);
        return pane();
    }

    // Fixed values, so a test can compare the code shown and the address opened with a second
    // call's result.
    static DeviceAuthorizationChallenge challenge()
    {
        DeviceAuthorizationChallenge c;
        c.deviceID = QStringLiteral("k7q2mxa9v3ctp4");
        c.approvalURL = QUrl(QStringLiteral("https://pelorin.example/approve/k7q2"));
        return c;
    }

    // Call it after the click that starts a connect: with none under way it returns at once. A
    // timeout is recorded as a failure but does not stop the test. The drain afterwards lets the
    // pane handle whatever the end of the connect queued.
    void waitUntilConnected(AccountSettingsPane& account)
    {
        EXPECT_TRUE(waitUntil([&] { return !account.isConnecting(); })) << "the connect did not end";
        drainEvents();
    }

    // Gives `control` the focus in the active window, as a click or Tab would, and presses it with
    // the space bar.
    void press(QWidget* control)
    {
        // A widget gets the keyboard focus only in the active window, so activation is awaited
        // first. The assertions here leave just this helper; the calling test runs on after a
        // failure.
        ASSERT_TRUE(waitUntil([&] { return control->isActiveWindow(); }));
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        // click() would activate the button without moving the focus to it, and then there would
        // be no focus to pass on when the button hides.
        QTest::keyClick(control, Qt::Key_Space);
    }
};

// Where the focus went, and that it is nowhere a key would replace a whole text.
::testing::AssertionResult focusIsOn(QWidget* expected)
{
    QWidget* focused = QApplication::focusWidget();
    // Checked before the expected widget, so a selected text fails even when the focus is on the
    // right field. With no focus at all the cast gives null and this step is skipped.
    if (const auto* field = qobject_cast<QLineEdit*>(focused); field && field->hasSelectedText()) {
        return ::testing::AssertionFailure() << "a field's text is selected: " << field->text().toStdString();
    }
    if (focused != expected) {
        // `focused` may be null here, so both the class name and the object name are guarded.
        return ::testing::AssertionFailure()
               << "the focus is on " << (focused ? focused->metaObject()->className() : "nothing") << " "
               << (focused ? focused->objectName().toStdString() : "");
    }
    return ::testing::AssertionSuccess();
}

TEST_F(AccountSettingsPaneTest, EveryBrowserSignInStateShowsItsTextsAndButtons)
{
    previewModel(signedOut());
    AccountSettingsPane& account = openAccount();
    BrowserSignInStatus* status = account.signInStatus();
    EXPECT_EQ(account.statusLabel()->text(), QStringLiteral("Not signed in"));
    EXPECT_FALSE(account.signOutButton()->isVisible());
    EXPECT_EQ(account.browserButton()->text(), QStringLiteral("Sign In with Browser"));

    struct Case
    {
        SignIn state;
        Kind kind;
        // Whether the address field and the browser button are disabled in this state.
        bool locked;
    };
    // Only starting and waiting lock the pane, since a sign-in is under way then. Expired and
    // failed share the warning kind and leave the fields open for another try.
    const Case cases[] = {
        {SignIn::idle(), Kind::nothing, false},
        {SignIn::starting(), Kind::starting, true},
        {SignIn::waiting(challenge()), Kind::waiting, true},
        {SignIn::connected(), Kind::connected, false},
        {SignIn::expired(), Kind::warning, false},
        {SignIn::failed(QStringLiteral("The approval was refused.")), Kind::warning, false},
    };
    for (const Case& each : cases) {
        // Built afresh for each case, so nothing of the state before carries over.
        AppModel::PreviewState state = signedOut();
        state.browserSignInState = each.state;
        model->showPreviewState(state);
        drainEvents();
        EXPECT_EQ(status->current().kind, each.kind);
        EXPECT_EQ(status->isVisible(), each.kind != Kind::nothing);
        EXPECT_EQ(account.addressField()->isEnabled(), !each.locked);
        EXPECT_EQ(account.browserButton()->isEnabled(), !each.locked);
    }

    // The loop ended on the failed state, so waiting is shown again before its code and buttons
    // are tried.
    AppModel::PreviewState waiting = signedOut();
    waiting.browserSignInState = SignIn::waiting(challenge());
    model->showPreviewState(waiting);
    drainEvents();
    // The 14 characters of the device id are put in upper case and split into sixes from the left:
    // 6, 6 and the remaining 2.
    EXPECT_EQ(status->codeLabel()->text(), QStringLiteral("K7Q2MX A9V3CT P4"));
    EXPECT_TRUE(status->codeLabel()->isVisible());
    EXPECT_TRUE(status->openBrowserAgainButton()->isVisible());
    status->openBrowserAgainButton()->click();
    // Comparing the whole list also shows that entering the waiting state opened nothing by
    // itself; the one address comes from the button.
    EXPECT_EQ(opener.opened, QList<QUrl>{challenge().approvalURL});
    status->cancelButton()->click();
    drainEvents();
    // Cancel has to reach the model; hiding the status alone would leave the sign-in waiting.
    EXPECT_TRUE(model->browserSignInState().is<SignIn::Idle>());
    EXPECT_FALSE(status->isVisible());
    EXPECT_TRUE(account.addressField()->isEnabled());
}

TEST_F(AccountSettingsPaneTest, TheBrowserButtonStartsASignInAtTheTypedAddress)
{
    server.route("POST", signInStartPath,
                 ScriptedResponse::json(json(QJsonObject{
                     {QStringLiteral("device_id"), QStringLiteral("abcdef123456")},
                     {QStringLiteral("poll_token"), QStringLiteral("poll")},
                     {QStringLiteral("approve_url"), server.baseURL().toString() + QStringLiteral("/approve")},
                     {QStringLiteral("expires_at"), noon + 600'000},
                     {QStringLiteral("poll_interval_ms"), 2000},
                 })));
    // The answer stays "pending", so the sign-in holds in its waiting state until the test cancels
    // it.
    server.route("POST", signInStatusPath,
                 ScriptedResponse::json(json(QJsonObject{{QStringLiteral("status"), QStringLiteral("pending")}})));
    previewModel(signedOut());
    AccountSettingsPane& account = openAccount();
    EXPECT_EQ(account.addressField()->text(), model->preferences().baseURL);
    // The spaces around the address must be dropped before use, or the start request would not
    // reach the routes above.
    account.addressField()->setText(QStringLiteral("  ") + server.baseURL().toString() + QStringLiteral(" "));
    account.browserButton()->click();
    // The click only begins the request; the waiting state comes once the server has answered.
    ASSERT_TRUE(waitUntil([&] { return model->browserSignInState().is<SignIn::Waiting>(); }));
    drainEvents();
    // Twelve characters make two full groups, with no space left at the end.
    EXPECT_EQ(account.signInStatus()->codeLabel()->text(), QStringLiteral("ABCDEF 123456"));
    EXPECT_FALSE(account.browserButton()->isEnabled());
    EXPECT_FALSE(account.addressField()->isEnabled());
    account.signInStatus()->cancelButton()->click();
    drainEvents();
    EXPECT_TRUE(account.browserButton()->isEnabled());
}

TEST_F(AccountSettingsPaneTest, ConnectWithABadAddressShowsTheModelsMessageAndStoresNothing)
{
    startModel();
    ASSERT_TRUE(model->hasToken());
    AccountSettingsPane& account = openAccount();
    const QString storedURL = model->preferences().baseURL;
    // Counting writes catches a store of the same address again, which comparing the values would
    // miss.
    const int writes = settings.writes.value(QStringLiteral("configuration.baseURL"));
    account.setShowsToken(true);
    account.addressField()->setText(QStringLiteral("ftp://pelorin example"));
    account.tokenField()->setText(QStringLiteral("pat_new"));
    ASSERT_TRUE(account.connectButton()->isEnabled());
    account.connectButton()->click();
    waitUntilConnected(account);

    // An assertion, because the message is dereferenced below.
    ASSERT_TRUE(model->errorMessage());
    EXPECT_TRUE(account.warningCaption()->isVisible());
    EXPECT_TRUE(account.warningCaption()->isWarning());
    EXPECT_EQ(account.warningCaption()->text(), *model->errorMessage());
    // After a failure the typed token and the open group stay, so the user can correct the address
    // and try again.
    EXPECT_EQ(account.tokenField()->text(), QStringLiteral("pat_new"));
    EXPECT_TRUE(account.showsToken());
    EXPECT_EQ(model->preferences().baseURL, storedURL);
    EXPECT_EQ(stored().baseURL, storedURL);
    EXPECT_EQ(settings.writes.value(QStringLiteral("configuration.baseURL")), writes);
    EXPECT_EQ(tokens.stored(), QStringLiteral("secret-token"));
    // The log is checked besides the stored token, so a save that was later undone would show too.
    EXPECT_FALSE(tokens.log().contains(QStringLiteral("save:pat_new")));

    // "Use This Address" goes the same way.
    account.tokenField()->clear();
    // The typed address still differs from the stored one, which is what keeps this button in
    // view.
    ASSERT_TRUE(account.useThisAddressButton()->isVisible());
    account.useThisAddressButton()->click();
    waitUntilConnected(account);
    EXPECT_TRUE(account.warningCaption()->isVisible());
    EXPECT_EQ(stored().baseURL, storedURL);
}

TEST_F(AccountSettingsPaneTest, AConnectThatSucceedsEmptiesAndClosesTheTokenGroup)
{
    startModel();
    AccountSettingsPane& account = openAccount();
    account.tokenDisclosure()->click();
    ASSERT_TRUE(account.showsToken());
    EXPECT_EQ(account.tokenFieldLabel()->text(), QStringLiteral("New access token"));
    account.tokenField()->setText(QStringLiteral("pat_second"));
    account.connectButton()->click();
    waitUntilConnected(account);
    EXPECT_EQ(tokens.stored(), QStringLiteral("pat_second"));
    // Success clears the field and closes the group, the opposite of the failed connect, which
    // leaves both as they were.
    EXPECT_TRUE(account.tokenField()->text().isEmpty());
    EXPECT_FALSE(account.showsToken());
    EXPECT_FALSE(account.warningCaption()->isVisible());
}

TEST_F(AccountSettingsPaneTest, ReturnInAFieldDoesNothing)
{
    startModel();
    AccountSettingsPane& account = openAccount();
    account.setShowsToken(true);
    account.addressField()->setText(QStringLiteral("https://elsewhere.example"));
    account.tokenField()->setText(QStringLiteral("pat_typed"));
    // Starting the model may already have fetched the projects, so the count is taken here and
    // only requests that the keys cause would raise it.
    const int refreshes = count("GET", projectsPath);
    for (QLineEdit* field : {account.addressField(), account.tokenField()}) {
        field->setFocus();
        // Qt has separate key codes for the main Return key and the keypad's Enter, and a field
        // could handle just one of them.
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter);
    }
    // The checks below expect that nothing happened, so queued work gets its chance to run first.
    drainEvents();
    EXPECT_FALSE(account.isConnecting());
    EXPECT_TRUE(model->browserSignInState().is<SignIn::Idle>());
    EXPECT_EQ(count("GET", projectsPath), refreshes) << "nothing was saved";
    EXPECT_EQ(count("POST", signInStartPath), 0);
    EXPECT_EQ(tokens.stored(), QStringLiteral("secret-token"));
    EXPECT_EQ(account.tokenField()->text(), QStringLiteral("pat_typed"));
    EXPECT_TRUE(window->view()->isVisible());
}

TEST_F(AccountSettingsPaneTest, SignOutClearsTheTokenAndShowsSignIn)
{
    startModel();
    AccountSettingsPane& account = openAccount();
    EXPECT_EQ(account.statusLabel()->text(), QStringLiteral("Signed in to 127.0.0.1"));
    EXPECT_EQ(account.statusCaption()->text(),
              QStringLiteral("The session is stored in this computer\u2019s keyring."));
    account.setShowsToken(true);
    // Both fields are left half typed because signing out treats them differently: the token goes,
    // the address stays.
    account.tokenField()->setText(QStringLiteral("half typed"));
    account.addressField()->setText(QStringLiteral("https://typed.example"));
    account.signOutButton()->click();
    // Read before any waiting: the typed token is cleared by the click itself, while the stored
    // one is awaited below.
    EXPECT_TRUE(account.tokenField()->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !model->hasToken(); }));
    drainEvents();
    EXPECT_FALSE(tokens.stored());
    EXPECT_EQ(account.statusLabel()->text(), QStringLiteral("Not signed in"));
    EXPECT_FALSE(account.signOutButton()->isVisible());
    EXPECT_EQ(account.browserButton()->text(), QStringLiteral("Sign In with Browser"));
    EXPECT_EQ(account.addressField()->text(), QStringLiteral("https://typed.example")) << "the address stays";
    // The typed address differs from the stored one, but being signed out hides the button all the
    // same.
    EXPECT_FALSE(account.useThisAddressButton()->isVisible());
}

// Sign Out hides itself: the focus goes to signing in again, never into the address field with the
// address selected, where the next key typed would replace the server's address.
TEST_F(AccountSettingsPaneTest, AfterSignOutTheFocusIsOnSigningInAndTheAddressIsSafe)
{
    startModel();
    AccountSettingsPane& account = openAccount();
    const QString address = account.addressField()->text();
    // Pressed by keyboard, not with click(), so that Sign Out holds the focus at the moment it
    // hides.
    press(account.signOutButton());
    ASSERT_TRUE(waitUntil([&] { return !model->hasToken(); }));
    drainEvents();
    // The focus check means something only once the button has gone, so a button still visible
    // ends the test.
    ASSERT_FALSE(account.signOutButton()->isVisible());
    EXPECT_TRUE(focusIsOn(account.browserButton()));
    // The key goes to whichever widget has the focus. In an address field with its text selected,
    // "x" would replace the whole address.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    EXPECT_EQ(account.addressField()->text(), address);
}

// The other buttons that hide or disable themselves when pressed: the focus goes where a user acts
// next, and no field is left with its text selected.
TEST_F(AccountSettingsPaneTest, APressedButtonThatGoesPassesTheFocusOnWhereAUserActsNext)
{
    // The steps take the pane as a parameter because it does not exist until the loop opens a
    // window for each case.
    struct Case
    {
        const char* name;
        // Shows the state the button is in, and gives the button.
        std::function<QWidget*(AccountSettingsPane&)> setUp;
        // The focus at once, while the press is under way.
        std::function<QWidget*(AccountSettingsPane&)> during;
        // Ends what the press began.
        std::function<void(AccountSettingsPane&)> end;
        // The focus once it ended.
        std::function<QWidget*(AccountSettingsPane&)> after;
    };
    const Case cases[] = {
        {"Connect",
         [](AccountSettingsPane& a) {
             // Connect is disabled while it works, so the focus moves to the token field. Success
             // then closes the token group around that field, and the focus moves on to the button
             // that opens the group.
             a.setShowsToken(true);
             a.tokenField()->setText(QStringLiteral("pat_second"));
             return a.connectButton();
         },
         [](AccountSettingsPane& a) { return a.tokenField(); },
         [this](AccountSettingsPane& a) { waitUntilConnected(a); },
         [](AccountSettingsPane& a) { return a.tokenDisclosure(); }},
        {"Use This Address",
         [](AccountSettingsPane& a) {
             // This address is refused, so the user's next step is to correct it: the address
             // field has the focus both during the attempt and after it.
             a.addressField()->setText(QStringLiteral("ftp://pelorin example"));
             return a.useThisAddressButton();
         },
         [](AccountSettingsPane& a) { return a.addressField(); },
         [this](AccountSettingsPane& a) { waitUntilConnected(a); },
         [](AccountSettingsPane& a) { return a.addressField(); }},
        {"the browser sign-in's Cancel",
         [this](AccountSettingsPane& a) {
             // The waiting state is laid over the started model. Cancel still has the focus right
             // after the press, and the `end` step is empty because the loop's own drain is enough
             // to hide it and pass the focus on.
             AppModel::PreviewState state = signedOut();
             state.browserSignInState = SignIn::waiting(challenge());
             model->showPreviewState(state);
             drainEvents();
             return a.signInStatus()->cancelButton();
         },
         [](AccountSettingsPane& a) { return a.signInStatus()->cancelButton(); }, [](AccountSettingsPane&) {},
         [](AccountSettingsPane& a) { return a.browserButton(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the last case's window with its typed texts and focus, so each case starts from a
        // new one.
        window.reset();
        startModel();
        AccountSettingsPane& account = openAccount();
        QWidget* button = c.setUp(account);
        // The button may only just have been shown or enabled by setUp, and it cannot take the
        // focus before that has come through.
        drainEvents();
        press(button);
        // Read before any events are drained, to catch where the focus stands while the press is
        // still under way.
        EXPECT_TRUE(focusIsOn(c.during(account)));
        c.end(account);
        drainEvents();
        EXPECT_TRUE(focusIsOn(c.after(account)));
    }
}

TEST_F(AccountSettingsPaneTest, TheAddressFieldStartsFromTheStoredAddressEachTimeThePaneShows)
{
    previewModel();
    AccountSettingsPane& account = openAccount();
    account.addressField()->setText(QStringLiteral("https://half.typed"));
    EXPECT_TRUE(account.useThisAddressButton()->isVisible());
    // Leaving the pane and coming back keeps the same window and pane, so the field is reset by
    // the pane being shown again, not by being built anew.
    window->view()->setPane(SettingsView::Pane::general);
    window->view()->setPane(SettingsView::Pane::account);
    EXPECT_EQ(account.addressField()->text(), model->preferences().baseURL);
    // With the field back at the stored address there is nothing new to use, and the button goes.
    EXPECT_FALSE(account.useThisAddressButton()->isVisible());
}

} // namespace
} // namespace pelorin::test
