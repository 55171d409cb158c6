/*
 * Checks that a change of session wins over work already under way: the read of the stored token,
 * a refresh pass, an earlier save or a browser sign-in. Each race is made repeatable by holding
 * one side, either the keyring through `tokens.state` or a route at the server, starting the other
 * side, and then releasing. The outcome is judged by the keyring's log and stored token, by the
 * bearer on the requests sent, and by the model's public state.
 */
#include "AppModelFixture.h"
#include "AppModelRefreshAccess.h"

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

// The stored token's read, and every race between a running pass or sign-in and a change of the
// session: each would leave the old session's data or token behind if the change waited for the pass.
class AppModelSessionTest : public AppModelFixture
{
protected:
    // Returns the header of each recorded request that has one, in the server's order; requests
    // without it are left out, so an empty list means that no token was sent.
    QByteArrayList bearers() const
    {
        QByteArrayList bearers;
        for (const ScriptedRequest& request : server.requests()) {
            if (request.hasHeader("Authorization")) {
                bearers.append(request.header("Authorization"));
            }
        }
        return bearers;
    }
};

TEST_F(AppModelSessionTest, WhileTheTokenIsReadTheModelLooksConfiguredAndARefreshWaitsForIt)
{
    // Set before the model exists, so that its token read cannot finish first.
    tokens.state->holdReads = true;
    makeModel();
    model->start();
    drainEvents();
    ASSERT_TRUE(AppModelSessionAccess::session(*model).isReadingToken());

    EXPECT_TRUE(model->isConfigured());
    EXPECT_FALSE(model->needsSignIn());
    EXPECT_FALSE(model->hasToken());
    EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::connecting);
    // The refresh returns without sending anything, as it is remembered and not waited for;
    // waiting here would hang, since the token is released further down.
    run(model->refresh());
    EXPECT_EQ(apiRequestCount(), 0);

    tokens.release();
    waitForIdle();
    EXPECT_TRUE(model->hasToken());
    EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::connected);
    // The start's pass and the remembered refresh make one pass.
    EXPECT_EQ(count("GET", projectsPath), 1);
}

TEST_F(AppModelSessionTest, ASignOutWhileTheTokenIsReadWinsOverItsAnswer)
{
    tokens.state->holdReads = true;
    makeModel();
    model->start();
    // Begun but not finished, so that the read's answer arrives while the sign-out is under way.
    auto signOut = begin(model->clearToken());
    tokens.release();
    finish(signOut);
    waitForIdle();

    EXPECT_FALSE(model->hasToken());
    EXPECT_TRUE(model->needsSignIn());
    EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::needsConfiguration);
    EXPECT_FALSE(tokens.stored());
    EXPECT_EQ(apiRequestCount(), 0);
}

TEST_F(AppModelSessionTest, ANewTokenSavedWhileTheTokenIsReadWinsOverItsAnswer)
{
    tokens.state->holdReads = true;
    makeModel();
    model->start();
    auto save = begin(model->saveSettings(server.baseURL().toString(), QStringLiteral("new-token"), 300, false));
    tokens.release();
    EXPECT_TRUE(finish(save));
    waitForIdle();

    EXPECT_EQ(tokens.stored(), QStringLiteral("new-token"));
    // Without this check the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(bearers().isEmpty());
    for (const QByteArray& bearer : bearers()) {
        EXPECT_EQ(bearer, QByteArray("Bearer new-token"));
    }
    EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::connected);
}

TEST_F(AppModelSessionTest, ASignOutDuringAHeldPassLeavesNothingOfItBehind)
{
    server.hold("GET", projectsPath);
    server.hold("GET", portfolioPath);
    makeModel();
    model->start();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2; }));
    ASSERT_TRUE(model->isRefreshing());

    // Completes while both answers are still held, so a sign-out does not wait for the pass; it
    // ends the pass at once.
    run(model->clearToken());
    EXPECT_FALSE(model->isRefreshing());
    server.releaseAll();
    drainEvents();
    // Whatever the released answers do, they change nothing now.
    waitUntil([&] { return server.abandonedRequests() + count("GET", userPath) > 0; }, 300);
    drainEvents();

    EXPECT_FALSE(model->snapshot());
    EXPECT_TRUE(model->availableProjects().isEmpty());
    EXPECT_FALSE(model->isRefreshing());
    EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::needsConfiguration);
    // The user read and the socket belong to binding the live store. None of either shows that the
    // old pass did not go on after its answers were let go.
    EXPECT_EQ(count("GET", userPath), 0);
    EXPECT_EQ(server.webSocketCount(), 0);
    EXPECT_EQ(model->liveStore(), nullptr);
}

TEST_F(AppModelSessionTest, ASaveWithANewTokenDuringAHeldPassUsesTheNewToken)
{
    server.hold("GET", portfolioPath);
    makeModel();
    model->start();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount("GET", portfolioPath) == 1; }));

    auto save = begin(model->saveSettings(server.baseURL().toString(), QStringLiteral("new-token"), 300, false));
    // The second portfolio read goes out while the first is still held: the save starts a new pass
    // without waiting for the old one.
    ASSERT_TRUE(waitUntil([&] { return count("GET", portfolioPath) == 2; }));
    server.releaseAll();
    EXPECT_TRUE(finish(save));
    waitForIdle();

    EXPECT_EQ(server.requestsTo("GET", projectsPath).last().header("Authorization"), QByteArray("Bearer new-token"));
    // Covers each user read and not just the last, so a read by the replaced pass with the old
    // token would fail here.
    for (const ScriptedRequest& request : server.requestsTo("GET", userPath)) {
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer new-token"));
    }
    ASSERT_TRUE(server.waitForWebSockets(1));
    // The newest socket is the one that counts, whatever number were opened before it.
    EXPECT_EQ(server.webSocketRequest(server.webSocketCount() - 1).header("Authorization"),
              QByteArray("Bearer new-token"));
    ASSERT_TRUE(AppModelRefreshAccess::liveStoreConfiguration(*model));
    EXPECT_EQ(AppModelRefreshAccess::liveStoreConfiguration(*model)->token, QStringLiteral("new-token"));
    EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::connected);
}

TEST_F(AppModelSessionTest, TwoOverlappingSavesRunOneAfterTheOther)
{
    startModel();
    // Set after the start, so that just the writes of the two saves are held.
    tokens.state->holdWrites = true;
    auto first = begin(model->saveSettings(server.baseURL().toString(), QStringLiteral("token-a"), 60, false));
    auto second = begin(model->saveSettings(server.baseURL().toString(), QStringLiteral("token-b"), 900, false));
    // Both saves have begun, yet one write is waiting: the second save does not reach the keyring
    // before the first is through.
    ASSERT_TRUE(waitUntil([&] { return tokens.held() == 1; }));
    tokens.release();
    // The first save's result is left unchecked; what is fixed is the order of the writes and that
    // the second save succeeds.
    finish(first);
    EXPECT_TRUE(finish(second));
    waitForIdle();

    // mid(1) skips the entry that the start left in the log.
    EXPECT_EQ(tokens.log().mid(1), (QStringList{u"save:token-a"_s, u"save:token-b"_s}));
    EXPECT_EQ(tokens.stored(), QStringLiteral("token-b"));
    EXPECT_EQ(model->preferences().refreshInterval, 900);
    // Loaded afresh from the settings, which shows that 900 was also stored and not just kept in
    // the model.
    EXPECT_EQ(AppPreferences::load(settings).refreshInterval, 900);
    EXPECT_EQ(server.requestsTo("GET", projectsPath).last().header("Authorization"), QByteArray("Bearer token-b"));
}

// Browser sign-in races: the keyring ends in the state of the user's last action.
class AppModelSignInRaceTest : public AppModelSessionTest
{
protected:
    AppModelSignInRaceTest()
    {
        // The expiry is reckoned from the virtual clock, 600,000 ms or ten minutes ahead, so the
        // one-second step in beginSignIn() stays far from it. The poll interval of 1000 ms is what
        // that step matches.
        const QByteArray challenge = R"({"device_id":"dev-1","poll_token":"pt-1","approve_url":")" +
                                     server.url(QStringLiteral("/approve?d=1")).toEncoded() + R"(","expires_at":)" +
                                     QByteArray::number(time.nowMilliseconds() + 600'000) +
                                     R"(,"poll_interval_ms":1000})";
        server.route("POST", signInStartPath, ScriptedResponse::json(challenge));
        // The very first poll is approved, and the new token comes in a response header, not in
        // the body.
        server.route("POST", signInStatusPath,
                     ScriptedResponse::json(R"({"status":"approved"})").withHeader("Token", "signed-in-token"));
    }

    // Starts a sign-in and lets its first poll go out.
    void beginSignIn()
    {
        // Needs a started model. On return the first poll is due, so a test that wants to catch
        // the poll or the keyring write has to place its hold before calling this.
        model->beginBrowserSignIn(server.baseURL().toString());
        // The poll's sleep starts as the state turns to waiting.
        ASSERT_TRUE(waitUntil([&] { return model->browserSignInState().is<AppModel::BrowserSignInState::Waiting>(); }));
        time.advance(std::chrono::seconds(1));
    }
};

TEST_F(AppModelSignInRaceTest, CancelWhileTheApprovedPollIsPendingAdoptsNothing)
{
    startModel();
    server.hold("POST", signInStatusPath);
    beginSignIn();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount("POST", signInStatusPath) == 1; }));
    model->cancelBrowserSignIn();
    server.releaseAll();
    drainEvents();
    // The result is ignored on purpose: this only allows some time for the dropped request to be
    // noticed, and the checks below decide.
    waitUntil([&] { return server.abandonedRequests() > 0; }, 300);
    drainEvents();

    EXPECT_EQ(tokens.stored(), QStringLiteral("secret-token")) << tokens.log().join(u',').toStdString();
    // The log is joined so that a save of whatever token would be found, even one that was later
    // undone.
    EXPECT_FALSE(tokens.log().join(u',').contains(u"save"_s));
    EXPECT_TRUE(model->browserSignInState().is<AppModel::BrowserSignInState::Idle>());
    EXPECT_TRUE(model->hasToken());
}

TEST_F(AppModelSignInRaceTest, SignOutWhileTheApprovedPollIsPendingStaysSignedOut)
{
    startModel();
    server.hold("POST", signInStatusPath);
    beginSignIn();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount("POST", signInStatusPath) == 1; }));
    // Ends the session and the sign-in together: the state goes back to idle without a separate
    // cancel.
    run(model->clearToken());
    server.releaseAll();
    drainEvents();
    waitUntil([&] { return server.abandonedRequests() > 0; }, 300);
    drainEvents();

    EXPECT_FALSE(tokens.stored());
    EXPECT_FALSE(model->hasToken());
    EXPECT_TRUE(model->browserSignInState().is<AppModel::BrowserSignInState::Idle>());
}

TEST_F(AppModelSignInRaceTest, CancelWhileTheKeyringWriteIsPendingPutsTheOldTokenBack)
{
    startModel();
    tokens.state->holdWrites = true;
    beginSignIn();
    // The approved token is now on its way into the keyring, so a cancel can no longer prevent the
    // write and has to undo it.
    ASSERT_TRUE(waitUntil([&] { return tokens.held() == 1; }));
    model->cancelBrowserSignIn();
    tokens.release();
    // Three entries: the one from the start, the write of the new token, and the write that puts
    // the old one back.
    ASSERT_TRUE(waitUntil([&] { return tokens.log().size() >= 3; }));
    drainEvents();

    EXPECT_EQ(tokens.log().mid(1), (QStringList{u"save:signed-in-token"_s, u"save:secret-token"_s}));
    EXPECT_EQ(tokens.stored(), QStringLiteral("secret-token"));
    EXPECT_TRUE(model->browserSignInState().is<AppModel::BrowserSignInState::Idle>());
    // The keyring and the model could disagree after the undo, so a real request has to show that
    // the old token is in use again.
    run(model->refresh());
    EXPECT_EQ(server.requestsTo("GET", projectsPath).last().header("Authorization"), QByteArray("Bearer secret-token"));
}

TEST_F(AppModelSignInRaceTest, SignOutWhileTheKeyringWriteIsPendingEndsSignedOut)
{
    startModel();
    tokens.state->holdWrites = true;
    beginSignIn();
    ASSERT_TRUE(waitUntil([&] { return tokens.held() == 1; }));
    auto signOut = begin(model->clearToken());
    tokens.release();
    finish(signOut);
    // Waits for the delete to be the last entry: were it to run before the held write, the new
    // token would remain stored after the sign-out.
    ASSERT_TRUE(waitUntil([&] { return tokens.log().last() == QStringLiteral("delete"); }));
    drainEvents();

    EXPECT_FALSE(tokens.stored());
    EXPECT_FALSE(model->hasToken());
    EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::needsConfiguration);
    EXPECT_TRUE(model->browserSignInState().is<AppModel::BrowserSignInState::Idle>());
}

} // namespace

namespace {

TEST_F(AppModelSessionTest, ATokenWithoutABaseURLNeedsConfigurationAfterStartAndRunsNoLoop)
{
    // A base URL of blanks must count as missing, just like an empty one.
    for (const QString& baseURL : {QString(), u"   "_s}) {
        AppPreferences stored = preferences();
        stored.baseURL = baseURL;
        makeModel(stored);
        // The token is read without start(), so hasToken() is already true while the state is
        // still connecting; start() is what turns it into needsConfiguration.
        waitForIdle();
        EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::connecting);
        EXPECT_TRUE(model->hasToken());
        model->start();
        // A second start must not bring up the loop or a request either.
        model->start();
        waitForIdle();
        EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::needsConfiguration);
        EXPECT_FALSE(AppModelRefreshAccess::ledger(*model).isRefreshLoopRunning());
        EXPECT_TRUE(model->needsSignIn());
        EXPECT_EQ(apiRequestCount(), 0);
        model.reset();
    }

    // A token of blanks is a token.
    tokens.state->stored = u"  "_s;
    makeModel();
    waitForIdle();
    EXPECT_TRUE(model->hasToken());
    EXPECT_TRUE(model->isConfigured());
}

} // namespace
