/*
 * Watches the model create, keep, replace and drop its live store as the token, the base URL and
 * the user read change, and checks what comes back through it: the activity cursor, the sign-in
 * state and the status pulse. A store needs the user's id first, so the number of reads of
 * userPath tells a kept store from a rebuilt one. The pulse tests hand activity straight to
 * announce() and move virtual time by exact steps to see when the text clears.
 */
#include "AppModelFixture.h"
#include "AppModelRefreshAccess.h"
#include "app/ActivityCursorKey.h"

#include <QPointer>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

class AppModelLiveStoreTest : public AppModelFixture
{
protected:
    // Built from the user id that the fixture's user answer gives and the server's host. The port
    // is left out, so the key is the same whichever port the server listens on.
    QString cursorKey() const { return u"live.activityCursor.u1.127.0.0.1"_s; }

    static ActivityEvent activity(const QString& id, const QString& projectID, const QString& kind = u"signup"_s,
                                  std::optional<QString> referenceID = std::nullopt)
    {
        ActivityEvent event;
        event.id = id;
        event.projectID = projectID;
        event.kind = kind;
        event.occurredAt = noon;
        event.recordedAt = noon;
        event.referenceID = std::move(referenceID);
        return event;
    }
};

TEST_F(AppModelLiveStoreTest, TheSameTextAndTokenKeepTheStoreAndOnlyTellItTheProjects)
{
    startModel();
    // A QPointer turns null when its object is deleted, so the later comparison also shows that
    // this same store is still alive.
    QPointer<LiveStore> store = model->liveStore();
    ASSERT_TRUE(store);

    serveDashboard({{u"p1"_s, u"Alpha"_s}, {u"p2"_s, u"Beta"_s}});
    run(model->refresh());

    EXPECT_EQ(model->liveStore(), store.data());
    EXPECT_EQ(store->projectIDs(), (QList<QString>{u"p1"_s, u"p2"_s}));
    // Still the one read made at start: a refresh with an unchanged configuration does not ask for
    // the user again.
    EXPECT_EQ(count("GET", userPath), 1);
}

TEST_F(AppModelLiveStoreTest, ANewTokenOrBaseURLTextStopsTheOldLinkBeforeTheNewUserRead)
{
    startModel();
    QPointer<LiveStore> first = model->liveStore();
    ASSERT_TRUE(first);

    // When each later user read arrives, the store before it must already be stopped.
    QList<bool> stoppedBeforeRead;
    // The handler below captures this by reference, so moving it to the current store before the
    // second save makes the next check look at that store. A null pointer means the store is
    // already deleted and counts as stopped.
    QPointer<LiveStore> previous = first;
    QObject::connect(&server, &ScriptedServer::requestReceived, [&](int index) {
        if (server.request(index).rawPath == userPath) {
            stoppedBeforeRead.append(!previous || previous->link().is<LiveStore::Link::Stopped>());
        }
    });

    ASSERT_TRUE(run(model->saveSettings(server.baseURL().toString(), u"new-token"_s, 300, false)));
    ASSERT_NE(model->liveStore(), nullptr);
    EXPECT_NE(model->liveStore(), first.data());
    EXPECT_EQ(AppModelRefreshAccess::liveStoreConfiguration(*model)->token, u"new-token"_s);

    // A text that differs only by a trailing slash is another base URL.
    previous = model->liveStore();
    ASSERT_TRUE(run(model->saveSettings(server.baseURL().toString() + u"/"_s, QString(), 300, false)));
    EXPECT_EQ(AppModelRefreshAccess::liveStoreConfiguration(*model)->baseURL, server.baseURL().toString() + u"/"_s);

    EXPECT_EQ(stoppedBeforeRead, (QList<bool>{true, true}));
    // One read at start, one for the new token and one for the new base URL text.
    EXPECT_EQ(count("GET", userPath), 3);
}

TEST_F(AppModelLiveStoreTest, AFailedUserReadLeavesNoStoreAndNoMessageAndIsTriedAgain)
{
    // Only the user read fails. Projects and portfolio still answer, so the pass succeeds and the
    // dashboard shows without live updates.
    server.route("GET", userPath, ScriptedResponse::json(R"({"error":"down"})", 500));
    startModel();

    EXPECT_EQ(model->liveStore(), nullptr);
    EXPECT_FALSE(model->errorMessage());
    EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::connected);
    EXPECT_TRUE(model->snapshot());

    server.route("GET", userPath, userAnswer(u"u1"_s));
    run(model->refresh());
    // The failed read and this one: nothing tried again before the refresh.
    EXPECT_EQ(count("GET", userPath), 2);
    EXPECT_NE(model->liveStore(), nullptr);
}

TEST_F(AppModelLiveStoreTest, TheStoredCursorGoesOutAndTheNewOneIsStoredUnderTheUserAndHost)
{
    EXPECT_EQ(activityCursorKey(u"u1"_s, server.baseURL().toString()), cursorKey());
    // A text with no host still gives a key, with nothing after the last dot.
    EXPECT_EQ(activityCursorKey(u"u1"_s, u"no url here"_s), u"live.activityCursor.u1."_s);

    // Must be in the settings before the model starts, because the first activity read already has
    // to carry it.
    settings.setObject(cursorKey(), u"c-9"_s);
    server.route("GET", activityPath, activityPage({}, u"c-10"_s));
    startModel();
    // Runs the timers already due without moving virtual time on.
    time.runDue();

    ASSERT_TRUE(waitUntil([&] { return settings.text(cursorKey()) == u"c-10"_s; }));
    const QList<ScriptedRequest> reads = server.requestsTo("GET", activityPath);
    ASSERT_FALSE(reads.isEmpty());
    // The first read is the one to check: a later one may already carry the new cursor, c-10.
    EXPECT_EQ(reads.first().queryValue(u"after"_s), u"c-9"_s);
}

TEST_F(AppModelLiveStoreTest, ARealtimeLinkRefusedAsSignedOutAsksToSignIn)
{
    // Only the WebSocket upgrade gets the 401; the HTTP reads keep succeeding. That is why the
    // model asks to sign in while sessionRejected() stays false.
    server.rejectUpgrades(realtimePath, ScriptedResponse::json(R"({"error":"unauthorized"})", 401));
    makeModel();
    // The model is built and started in two steps so that the spy is connected before any signal
    // the start may cause.
    QSignalSpy announced(model.get(), &AppModel::needsSignInChanged);
    model->start();
    waitForIdle();

    ASSERT_TRUE(waitUntil([&] { return model->needsSignIn(); }));
    EXPECT_TRUE(model->isConfigured());
    EXPECT_FALSE(model->sessionRejected());
    EXPECT_TRUE(model->liveStore()->link().is<LiveStore::Link::SignedOut>());
    EXPECT_GT(announced.count(), 0);
}

TEST_F(AppModelLiveStoreTest, ThePulseCountsDashboardActivityOfTwoBatchesAndClearsEightSecondsAfterTheLast)
{
    startModel();
    QSignalSpy pulses(model.get(), &AppModel::statusPulseChanged);

    // The dashboard holds only p1, so e2 is not counted and the text says one.
    model->announce({activity(u"e1"_s, u"p1"_s), activity(u"e2"_s, u"elsewhere"_s)});
    EXPECT_EQ(model->statusPulse(), u"+1 sign-up"_s);
    time.advance(std::chrono::seconds(5));
    // Five seconds later the first batch is still gathered: its one event and these two make
    // three. This batch also starts the eight seconds anew.
    model->announce({activity(u"e3"_s, u"p1"_s), activity(u"e4"_s, u"p1"_s)});
    EXPECT_EQ(model->statusPulse(), u"+3 sign-ups"_s);

    // This is 12,999 ms after the first batch and 7,999 ms after the second. Counted from the
    // first batch, the pulse would have cleared at 8,000 ms, so seeing it here proves the wait was
    // restarted; one more millisecond ends it.
    time.advance(std::chrono::milliseconds(7'999));
    drainEvents();
    EXPECT_EQ(model->statusPulse(), u"+3 sign-ups"_s);
    time.advance(std::chrono::milliseconds(1));
    drainEvents();
    EXPECT_FALSE(model->statusPulse());

    // Activity of projects off the dashboard never shows.
    model->announce({activity(u"e5"_s, u"elsewhere"_s)});
    EXPECT_FALSE(model->statusPulse());
    // The cleared pulse kept none of the gathered activity: the next counts from one.
    model->announce({activity(u"e6"_s, u"p1"_s)});
    EXPECT_EQ(model->statusPulse(), u"+1 sign-up"_s);
    EXPECT_GE(pulses.count(), 3);
}

TEST_F(AppModelLiveStoreTest, SigningOutClearsThePulseAtOnce)
{
    startModel();
    model->announce({activity(u"e1"_s, u"p1"_s)});
    ASSERT_TRUE(model->statusPulse());

    run(model->clearToken());
    EXPECT_FALSE(model->statusPulse());
    EXPECT_EQ(model->liveStore(), nullptr);
    // Goes past the eight seconds the pulse would have lasted, to show that nothing brings it back
    // after signing out.
    time.advance(std::chrono::seconds(10));
    drainEvents();
    EXPECT_FALSE(model->statusPulse());
}

TEST_F(AppModelLiveStoreTest, AGoalConversionShowsOnlyForTheProjectsGoal)
{
    // Written out by hand because portfolioAnswer() has no way to give a row a primary conversion.
    // The row selects goal g1.
    QJsonObject row{
        {u"project_id"_s, u"p1"_s},
        {u"metrics"_s, QJsonArray()},
        {u"read_model"_s, QJsonObject{{u"stale"_s, false}, {u"built_at"_s, noon}}},
        {u"primary_conversion"_s,
         QJsonObject{{u"status"_s, u"selected"_s}, {u"goal_id"_s, u"g1"_s}, {u"metric_key"_s, u"signups"_s}}}};
    QJsonObject portfolio{{u"schema_version"_s, u"1"_s},
                          {u"as_of"_s, noon},
                          {u"range"_s, QJsonObject{{u"key"_s, u"30d"_s}, {u"start_at"_s, 0}, {u"end_at"_s, noon}}},
                          {u"projects"_s, QJsonArray{row}}};
    server.route("GET", portfolioPath, ScriptedResponse::json(json(portfolio)));
    startModel();

    // The reference id is matched with the row's goal: g2 is ignored and g1 counts. The text then
    // says one, not two, so the ignored event was not gathered either.
    model->announce({activity(u"e1"_s, u"p1"_s, u"goal_conversion"_s, u"g2"_s)});
    EXPECT_FALSE(model->statusPulse());
    model->announce({activity(u"e2"_s, u"p1"_s, u"goal_conversion"_s, u"g1"_s)});
    EXPECT_EQ(model->statusPulse(), u"+1 conversion"_s);
}

} // namespace
