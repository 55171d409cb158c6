/*
 * Checks how the model saves account settings, signs out and runs the browser sign-in, against a
 * scripted server and a token store whose failures the tests can set. A test builds a model from
 * the fixture, drives it, and compares what the model publishes with the stored preferences, the
 * stored token and the requests the server received. The sign-in tests move `time` forward
 * themselves, so polls fall at known moments, while waitUntil and drainEvents let network answers
 * and queued work catch up.
 */
#include "AppModelFixture.h"
#include "AppModelRefreshAccess.h"
#include "platform/KeychainError.h"

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

const QString noTokenMessage = u"Sign in with your browser or enter a Pelorin API token."_s;
const QString httpMessage = u"Use HTTPS. HTTP is allowed only for localhost development."_s;

class AppModelAccountTest : public AppModelFixture
{
protected:
    QString base() const { return server.baseURL().toString(); }
};

TEST_F(AppModelAccountTest, SavingTheAccount)
{
    struct Case
    {
        const char* name;
        // Whether the store holds "secret-token" before the model is made.
        bool tokenHeld;
        QString baseURL;
        QString newToken;
        double interval;
        bool answer;
        // The error expected after the save; nothing when it has to succeed without one.
        std::optional<QString> message;
        AppModel::ConnectionState state;
        // Compared only for an accepted save, so the 300 in the refused rows is not checked.
        double storedInterval;
    };
    // The spaces and the line break have to be gone from the stored address, which is compared
    // with base().
    const QString typed = u"  "_s + base() + u"\n"_s;
    // A token field of blanks trims to nothing and means "keep the held token", which succeeds
    // only where there is one. A period of 120 does not refuse the save but is stored as 300,
    // while 900 and 1800 are stored as given.
    const QList<Case> cases = {
        {"trimmed base URL, token kept", true, typed, u""_s, 900, true, std::nullopt,
         AppModel::ConnectionState::connected, 900},
        {"period not allowed", true, base(), u" \n"_s, 120, true, std::nullopt, AppModel::ConnectionState::connected,
         300},
        {"plain http elsewhere", true, u"http://example.com"_s, u"other"_s, 60, false, httpMessage,
         AppModel::ConnectionState::failed, 300},
        {"no token at all", false, base(), u"  \n"_s, 60, false, noTokenMessage,
         AppModel::ConnectionState::needsConfiguration, 300},
        {"new token trimmed", false, base(), u"  fresh-token \n"_s, 1800, true, std::nullopt,
         AppModel::ConnectionState::connected, 1800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store and the settings outlive each model, so every row sets the token and clears
        // the records. Otherwise writes of an earlier, accepted row would count against a refused
        // one.
        tokens.state->stored = c.tokenHeld ? std::optional<QString>(u"secret-token"_s) : std::nullopt;
        tokens.state->log.clear();
        settings.writes.clear();
        makeModel();
        waitForIdle();

        EXPECT_EQ(run(model->saveSettings(c.baseURL, c.newToken, c.interval, false)), c.answer);
        EXPECT_EQ(model->errorMessage(), c.message);
        EXPECT_EQ(model->connectionState(), c.state);
        // Loaded afresh from the settings, so this checks what was written and not what the model
        // remembers.
        const AppPreferences stored = AppPreferences::load(settings);
        if (c.answer) {
            EXPECT_EQ(stored.baseURL, base());
            EXPECT_EQ(stored.refreshInterval, c.storedInterval);
        } else {
            // Nothing of a refused save is kept.
            EXPECT_EQ(settings.writes.value(u"configuration.baseURL"_s), 0);
            EXPECT_FALSE(tokens.log().join(u',').contains(u"save"_s));
        }
        // Of the rows above only the last gets here: "  fresh-token \n" has to be stored as
        // "fresh-token" and sent as "Bearer fresh-token". The other row with a token is refused.
        if (!c.newToken.trimmed().isEmpty() && c.answer) {
            EXPECT_EQ(tokens.stored(), c.newToken.trimmed());
            EXPECT_EQ(server.requestsTo("GET", projectsPath).last().header("Authorization"),
                      "Bearer " + c.newToken.trimmed().toUtf8());
        }
        // The model is destroyed and its queued work drained before the next row changes the store
        // and settings it used.
        model.reset();
        drainEvents();
    }
}

TEST_F(AppModelAccountTest, AKeyringThatRefusesTheTokenFailsTheSave)
{
    startModel();
    // Set after the model has started, so the failure meets the save and not the start.
    tokens.state->writeFailure = KeychainError::unexpectedStatus(5, u"The keyring is locked."_s);

    EXPECT_FALSE(run(model->saveSettings(base(), u"new-token"_s, 300, false)));
    EXPECT_EQ(model->errorMessage(), u"The keyring is locked."_s);
    EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::failed);
    EXPECT_EQ(tokens.stored(), u"secret-token"_s);
    // The store keeping the old token is not enough: the next request shows that the model did not
    // go on with the refused one in memory.
    run(model->refresh());
    EXPECT_EQ(server.requestsTo("GET", projectsPath).last().header("Authorization"), QByteArray("Bearer secret-token"));
}

TEST_F(AppModelAccountTest, PermissionIsAskedOnlyWhenNotificationsAreTurnedOn)
{
    startModel();
    ASSERT_TRUE(run(model->saveSettings(base(), QString(), 300, true)));
    EXPECT_EQ(permission.requests, 1);
    EXPECT_TRUE(AppPreferences::load(settings).notificationsEnabled);
    EXPECT_FALSE(model->notificationAuthorizationDenied());

    // Notifications are on already, so this save changes nothing about them and the count stays at
    // 1.
    run(model->saveSettings(base(), QString(), 300, true));
    EXPECT_EQ(permission.requests, 1);

    // Turned off first, because the permission is asked for on the change from off to on.
    run(model->saveSettings(base(), QString(), 300, false));
    permission.granted = false;
    run(model->saveSettings(base(), QString(), 300, true));
    EXPECT_EQ(permission.requests, 2);
    EXPECT_TRUE(model->notificationAuthorizationDenied());
    // A denied permission is stored as off, although the save asked for on.
    EXPECT_FALSE(AppPreferences::load(settings).notificationsEnabled);

    // Still off, so the next save asks again.
    run(model->saveSettings(base(), QString(), 300, true));
    EXPECT_EQ(permission.requests, 3);
}

TEST_F(AppModelAccountTest, SigningOutClearsTheSessionAndKeepsTheSettings)
{
    startModel();
    // Makes sure there is a snapshot to clear; without one the check that it is gone would prove
    // nothing.
    ASSERT_TRUE(model->snapshot());
    run(model->clearToken());

    EXPECT_FALSE(tokens.stored());
    EXPECT_FALSE(model->hasToken());
    EXPECT_TRUE(model->needsSignIn());
    EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::needsConfiguration);
    EXPECT_FALSE(model->snapshot());
    EXPECT_TRUE(model->availableProjects().isEmpty());
    EXPECT_TRUE(AppModelRefreshAccess::dashboard(*model).liveDataByProject().isEmpty());
    EXPECT_FALSE(AppModelRefreshAccess::ledger(*model).isRefreshLoopRunning());
    EXPECT_EQ(AppPreferences::load(settings).baseURL, base());

    // Deleting nothing is no failure either.
    run(model->clearToken());
    EXPECT_FALSE(model->errorMessage());
}

TEST_F(AppModelAccountTest, ASignOutTheKeyringRefusesChangesOnlyTheMessage)
{
    startModel();
    // Set after the start, so the model has a session to lose when the deletion is refused.
    tokens.state->deleteFailure = KeychainError::unexpectedStatus(9, u"No access."_s);
    run(model->clearToken());

    EXPECT_EQ(model->errorMessage(), u"No access."_s);
    // A token that could not be deleted still counts as held, so what depends on it has to stay:
    // the snapshot, the live store and the running refresh loop.
    EXPECT_TRUE(model->hasToken());
    EXPECT_TRUE(model->snapshot());
    EXPECT_NE(model->liveStore(), nullptr);
    EXPECT_TRUE(AppModelRefreshAccess::ledger(*model).isRefreshLoopRunning());
}

// The browser sign-in against the scripted service.
class AppModelBrowserSignInTest : public AppModelFixture
{
protected:
    // Without a held token the models of these tests start signed out.
    AppModelBrowserSignInTest() { tokens.state->stored.reset(); }

    // The expiry is counted from the test's own clock, in milliseconds: the default is ten minutes
    // ahead, and a negative value gives a request that has already expired.
    void serveChallenge(qint64 pollInterval, qint64 expiresIn = 600'000)
    {
        const QByteArray challenge = R"({"device_id":"dev-1","poll_token":"pt-1","approve_url":")" +
                                     approvalURL().toEncoded() + R"(","expires_at":)" +
                                     QByteArray::number(time.nowMilliseconds() + expiresIn) +
                                     R"(,"poll_interval_ms":)" + QByteArray::number(pollInterval) + "}";
        server.route("POST", signInStartPath, ScriptedResponse::json(challenge));
    }

    QUrl approvalURL() const { return server.url(u"/approve?d=1"_s); }

    static ScriptedResponse status(const QByteArray& status)
    {
        return ScriptedResponse::json(R"({"status":")" + status + R"("})");
    }

    bool waiting() const { return model->browserSignInState().is<AppModel::BrowserSignInState::Waiting>(); }

    // Starting is expected as soon as the call returns, Waiting only once the challenge has been
    // answered. A failed ASSERT_TRUE leaves this helper but not the test that called it. The
    // challenge has to be routed before this is called.
    void beginAndWait(const QString& baseURL)
    {
        model->beginBrowserSignIn(baseURL);
        EXPECT_TRUE(model->browserSignInState().is<AppModel::BrowserSignInState::Starting>());
        ASSERT_TRUE(waitUntil([&] { return waiting(); }));
    }
};

TEST_F(AppModelBrowserSignInTest, AnApprovedSignInStoresTheTokenAndTheTrimmedBaseURLAndEndsConnected)
{
    AppPreferences stored = preferences();
    // The sign-in has to replace this address and leave the period of 900 alone; both are checked
    // at the end.
    stored.baseURL = u"https://old.example"_s;
    stored.refreshInterval = 900;
    makeModel(stored);
    model->start();
    waitForIdle();
    ASSERT_TRUE(model->needsSignIn());
    serveChallenge(1000);
    // The first poll finds the request pending, the second approved, with the token in a response
    // header and not in the body.
    server.routeSequence("POST", signInStatusPath,
                         {status("pending"), status("approved").withHeader("Token", "signed-in-token")});

    beginAndWait(u"  "_s + server.baseURL().toString() + u" \n"_s);
    EXPECT_EQ(opener.opened, (QList<QUrl>{approvalURL()}));
    EXPECT_EQ(model->browserSignInState().challenge()->deviceID, u"dev-1"_s);

    // The challenge asks for 1000 ms between polls, so one second brings the first poll and the
    // next second the other.
    time.advance(std::chrono::seconds(1));
    // The next poll's sleep starts once the pending answer is in.
    ASSERT_TRUE(waitUntil([&] { return time.nextDue() == time.nowMilliseconds() + 1000; }));
    EXPECT_EQ(count("POST", signInStatusPath), 1);
    time.advance(std::chrono::seconds(1));
    // Connected alone is not enough: the refresh that follows has to be over too, since its
    // request is examined below.
    ASSERT_TRUE(waitUntil([&] {
        return model->browserSignInState().is<AppModel::BrowserSignInState::Connected>() && !model->isRefreshing() &&
               model->connectionState() == AppModel::ConnectionState::connected;
    }));

    EXPECT_EQ(tokens.stored(), u"signed-in-token"_s);
    // The poll itself carries no bearer token, as there is none until the approval.
    EXPECT_FALSE(server.requestsTo("POST", signInStatusPath).first().hasHeader("Authorization"));
    const AppPreferences saved = AppPreferences::load(settings);
    EXPECT_EQ(saved.baseURL, server.baseURL().toString());
    EXPECT_EQ(saved.refreshInterval, 900);
    EXPECT_FALSE(model->sessionRejected());
    EXPECT_FALSE(model->needsSignIn());
    // The refresh already uses the token that the sign-in brought.
    EXPECT_EQ(server.requestsTo("GET", projectsPath).last().header("Authorization"),
              QByteArray("Bearer signed-in-token"));
    EXPECT_FALSE(AppModelSessionAccess::session(*model).isBrowserSignInRunning());
}

TEST_F(AppModelBrowserSignInTest, PollsAreSpacedByTheIntervalButAtLeastASecondApart)
{
    server.route("POST", signInStatusPath, status("pending"));
    // Pairs of the interval the server asks for and the gap expected: 200 and 0 are raised to
    // 1000, while 5000 stands.
    for (const auto& [interval, gap] : QList<std::pair<qint64, qint64>>{{200, 1000}, {0, 1000}, {5000, 5000}}) {
        SCOPED_TRACE(interval);
        makeModel();
        waitForIdle();
        serveChallenge(interval);
        // The server counts over all rows, so each row compares with the count at its own start.
        const int before = count("POST", signInStatusPath);
        beginAndWait(server.baseURL().toString());

        // One millisecond short of the gap no poll may have gone out; the millisecond added below
        // has to bring exactly one.
        time.advance(std::chrono::milliseconds(gap - 1));
        drainEvents();
        EXPECT_EQ(count("POST", signInStatusPath), before);
        time.advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(waitUntil([&] { return count("POST", signInStatusPath) == before + 1; }));
        model->cancelBrowserSignIn();
        model.reset();
        drainEvents();
    }
}

TEST_F(AppModelBrowserSignInTest, TheWaysASignInEnds)
{
    const QString consumed = u"This sign-in request was already used. Start a new one."_s;
    struct Case
    {
        const char* name;
        ScriptedResponse answer;
        AppModel::BrowserSignInState expected;
    };
    const QList<Case> cases = {
        {"expired", status("expired"), AppModel::BrowserSignInState::expired()},
        {"consumed", status("consumed"), AppModel::BrowserSignInState::failed(consumed)},
    };
    makeModel();
    waitForIdle();
    serveChallenge(1000);
    // One model serves both rows, which also shows that a new sign-in can begin after one has
    // ended.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("POST", signInStatusPath, c.answer);
        beginAndWait(server.baseURL().toString());
        time.advance(std::chrono::seconds(1));
        ASSERT_TRUE(waitUntil([&] { return !waiting(); }));
        EXPECT_EQ(model->browserSignInState(), c.expected);
        EXPECT_FALSE(AppModelSessionAccess::session(*model).isBrowserSignInRunning());
    }

    // A dropped poll ends the sign-in; it went out once, and nothing polls again.
    const int before = count("POST", signInStatusPath);
    server.route("POST", signInStatusPath, ScriptedResponse::dropConnection());
    beginAndWait(server.baseURL().toString());
    time.advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return !waiting(); }));
    const int polls = count("POST", signInStatusPath);
    EXPECT_EQ(polls, before + 1);
    // The text of a dropped connection is not fixed here, so the test asks only for the Failed
    // state and some message.
    const auto* failed = std::get_if<AppModel::BrowserSignInState::Failed>(&model->browserSignInState().value);
    ASSERT_NE(failed, nullptr);
    EXPECT_FALSE(failed->message.isEmpty());
    // Ten seconds would hold ten polls at this interval, so an unchanged count shows that the
    // polling has stopped.
    time.advance(std::chrono::seconds(10));
    drainEvents();
    EXPECT_EQ(count("POST", signInStatusPath), polls);
    EXPECT_FALSE(tokens.stored());
}

TEST_F(AppModelBrowserSignInTest, ARequestAlreadyPastItsExpiryShowsThePageAndExpiresWithoutAPoll)
{
    makeModel();
    waitForIdle();
    // An expiry one millisecond before the present time.
    serveChallenge(1000, -1);
    model->beginBrowserSignIn(server.baseURL().toString());
    // The clock is not advanced, so the expiry has to be noticed without waiting out a poll
    // interval. The approval page is opened all the same.
    ASSERT_TRUE(waitUntil([&] { return model->browserSignInState().is<AppModel::BrowserSignInState::Expired>(); }));
    EXPECT_EQ(opener.opened, (QList<QUrl>{approvalURL()}));
    EXPECT_EQ(count("POST", signInStatusPath), 0);
}

TEST_F(AppModelBrowserSignInTest, ARefusedBaseURLFailsAtOnceAndReopeningOpensOnlyWhileWaiting)
{
    makeModel();
    waitForIdle();
    // Plain http to a host other than localhost is refused before any request goes out, so the
    // state can be compared right after the call.
    model->beginBrowserSignIn(u"http://example.com"_s);
    EXPECT_EQ(model->browserSignInState(), AppModel::BrowserSignInState::failed(httpMessage));
    EXPECT_EQ(apiRequestCount(), 0);
    // A failed sign-in has no approval page to show, so reopening does nothing.
    model->reopenBrowserSignInApproval();
    EXPECT_TRUE(opener.opened.isEmpty());

    serveChallenge(1000);
    server.route("POST", signInStatusPath, status("pending"));
    beginAndWait(server.baseURL().toString());
    model->reopenBrowserSignInApproval();
    // The sign-in opened the page once by itself, and reopening opens the same address again.
    EXPECT_EQ(opener.opened, (QList<QUrl>{approvalURL(), approvalURL()}));
    model->cancelBrowserSignIn();
    EXPECT_TRUE(model->browserSignInState().is<AppModel::BrowserSignInState::Idle>());
}

TEST_F(AppModelBrowserSignInTest, ASavedTokenEndsAWaitingSignIn)
{
    makeModel();
    waitForIdle();
    serveChallenge(1000);
    server.route("POST", signInStatusPath, status("pending"));
    beginAndWait(server.baseURL().toString());

    // A token typed in the settings replaces the waiting sign-in, which goes back to Idle rather
    // than to a failure.
    ASSERT_TRUE(run(model->saveSettings(server.baseURL().toString(), u"typed-token"_s, 300, false)));
    EXPECT_TRUE(model->browserSignInState().is<AppModel::BrowserSignInState::Idle>());
    // Five poll intervals pass; a sign-in still running would have asked the server by now.
    time.advance(std::chrono::seconds(5));
    drainEvents();
    EXPECT_EQ(count("POST", signInStatusPath), 0);
}

TEST_F(AppModelBrowserSignInTest, AFailedKeyringWriteOfASaveLeavesNoSignInWaiting)
{
    makeModel();
    waitForIdle();
    serveChallenge(1000);
    server.route("POST", signInStatusPath, status("pending"));
    beginAndWait(server.baseURL().toString());
    // Set once the sign-in is waiting, so that the save is what meets it.
    tokens.state->writeFailure = KeychainError::unavailable();

    // The save fails, yet the waiting sign-in has to end just as it does for a save that works,
    // and its task must not be left running.
    EXPECT_FALSE(run(model->saveSettings(server.baseURL().toString(), u"typed-token"_s, 300, false)));
    EXPECT_TRUE(model->browserSignInState().is<AppModel::BrowserSignInState::Idle>());
    EXPECT_FALSE(AppModelSessionAccess::session(*model).isBrowserSignInRunning());
}

} // namespace
