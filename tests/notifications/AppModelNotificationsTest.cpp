/*
 * Runs the app model and `NotificationController` together against a scripted server, a virtual
 * clock and a center that records posts. Activity, work, outages and the digest go from the model
 * or the server through the controller to the notifier, and answers given on the center come back
 * as mutes, opened links and approvals. A test scripts its routes, makes the model and then the
 * controller, and drives single ticks itself or starts the ticker. `run` finishes a task, while
 * `begin` and `finish` leave room to act in the middle of one.
 */
#include "RecordingNotificationCenter.h"
#include "app/AppModelFixture.h"
#include "client/PelorinURLBuilder.h"
#include "notifications/ActivityNotifier.h"
#include "notifications/NotificationController.h"
#include "notifications/NotificationSettings.h"

#include <cstdlib>
#include <ctime>

using namespace pelorin;
using namespace pelorin::test;

namespace {

// The app model with the notification controller, over a notifier whose center records what is
// posted. The local time zone is UTC, so the fixture's noon is noon for quiet hours and the digest.
class AppModelNotificationsTest : public AppModelFixture
{
protected:
    // `tzset` has to follow the change of `TZ`, since it makes the C library take up the variable.
    // The setting belongs to the process, not to this object.
    AppModelNotificationsTest()
    {
        qputenv("TZ", "UTC");
        tzset();
    }

    // The digest is off here, so held activity is told by a summary after quiet hours; tests of
    // the digest turn it on themselves.
    AppPreferences notifying() const
    {
        // `this->` is needed: the new variable already hides the method of the same name within
        // its own initializer.
        AppPreferences preferences = this->preferences();
        preferences.notificationsEnabled = true;
        preferences.digestEnabled = false;
        // The dashboard reads 7 days, so the digest's 30-day read is told apart.
        preferences.dashboardRange = QStringLiteral("7d");
        return preferences;
    }

    // The controller takes the model by reference, so the model comes first. Call it once per
    // test, since a second call would replace the model while the earlier controller still refers
    // to it.
    AppModel& makeNotifyingModel(const AppPreferences& preferences)
    {
        model = std::make_unique<AppModel>(preferences, environment());
        notifications = std::make_unique<NotificationController>(*model, *notifier, time, time);
        return *model;
    }

    // A model with its dashboard read and its live store made, without the ticker.
    AppModel& refreshedModel(const AppPreferences& preferences)
    {
        makeNotifyingModel(preferences);
        run(model->refresh());
        // An `ASSERT_` macro returns without a value and so cannot be used in a function that
        // returns a reference.
        EXPECT_TRUE(model->snapshot());
        return *model;
    }

    // Asks for the center first, because `center` stays null until the notifier has called its
    // factory.
    QList<NotificationRequest>& posted()
    {
        notifier->center();
        return center->requests;
    }

    QStringList postedTitles()
    {
        notifier->center();
        return center->titles();
    }

    // The dashboard and the digest read the same path, so the `range` in the query is what
    // separates them.
    QList<ScriptedRequest> digestReads() const
    {
        QList<ScriptedRequest> reads;
        for (const ScriptedRequest& request : server.requestsTo("GET", portfolioPath)) {
            if (request.queryValue(QStringLiteral("range")) == QStringLiteral("30d")) {
                reads.append(request);
            }
        }
        return reads;
    }

    static ActivityEvent activity(const QString& id, const QString& projectID)
    {
        ActivityEvent event;
        event.id = id;
        event.projectID = projectID;
        event.kind = QStringLiteral("signup");
        event.occurredAt = noon;
        event.recordedAt = noon;
        return event;
    }

    // The user answers `action` on a work notification of this item.
    void respondToWork(const QString& workItemID, const QString& action)
    {
        // A test may answer before anything was posted, so the center is made here if need be.
        notifier->center();
        NotificationRequest request;
        request.identifier = QStringLiteral("pelorin.work.") + workItemID;
        request.category = QStringLiteral("PELORIN_WORK");
        request.userInfo.insert(QStringLiteral("work_item_id"), workItemID);
        center->respond(request, action);
    }

    static WorkItem work(const QString& id, const QString& projectID)
    {
        WorkItem item;
        item.id = id;
        item.projectID = projectID;
        item.title = QStringLiteral("Item ") + id;
        item.entityType = QStringLiteral("social_draft");
        item.entityID = QStringLiteral("entity");
        item.availableActions = QList<QString>{QStringLiteral("approve")};
        return item;
    }

    // Owned by the notifier; set when the factory below runs.
    RecordingNotificationCenter* center = nullptr;
    // The last argument sends opened links to the fixture's recorder instead of the desktop.
    // Settings and clock are the fixture's own, so the tests can read the stored values and move
    // the time.
    std::shared_ptr<ActivityNotifier> notifier = std::make_shared<ActivityNotifier>(
        settings, time,
        [this]() -> std::unique_ptr<NotificationCenter> {
            auto made = std::make_unique<RecordingNotificationCenter>();
            center = made.get();
            return made;
        },
        [this](const QUrl& url) { opener.open(url); });
    // Made with the model, and gone before it and the notifier.
    std::unique_ptr<NotificationController> notifications;
};

TEST_F(AppModelNotificationsTest, TheTickerTicksAtOnceThenAMinuteAfterEachTickEndedAndRetriesAFailedDigestRead)
{
    // No live store, so the ticker's sleep is the only timer.
    server.route("GET", userPath, ScriptedResponse::empty(500));
    AppPreferences preferences = notifying();
    preferences.digestEnabled = true;
    refreshedModel(preferences);
    ASSERT_EQ(model->liveStore(), nullptr);
    // True when the sole timer is due exactly 60 seconds from now. The exact match shows that the
    // minute is counted from the end of a tick and not from its start.
    const auto sleepingAMinute = [&] {
        return time.pendingTimers() == 1 && time.nextDue() == time.nowMilliseconds() + 60 * second;
    };
    bool digestFails = true;
    // The flag is captured by reference, so changing it later turns the failing read into a good
    // one without a new route.
    server.routeHandler("GET", portfolioPath, [&](const ScriptedRequest&) {
        return digestFails ? ScriptedResponse::empty(500) : portfolioAnswer({QStringLiteral("p1")});
    });
    server.hold("GET", portfolioPath);
    // Gives the digest something to say: this item becomes the line "Overnight: 1 refund".
    notifier->held().add({HeldActivity{QStringLiteral("h1"), QStringLiteral("p1"), QStringLiteral("refund")}});

    notifications->startNotificationTicker();
    // The clock has not moved since the start, so the first tick cannot have waited for a timer.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount("GET", portfolioPath) == 1; }));
    // The read is held: the tick has not ended, so no next tick is due however long it takes.
    time.advance(std::chrono::minutes(3));
    drainEvents();
    EXPECT_EQ(digestReads().size(), 1);
    EXPECT_EQ(time.pendingTimers(), 0);

    server.release("GET", portfolioPath);
    ASSERT_TRUE(waitUntil(sleepingAMinute));
    drainEvents();
    // After a failed read nothing is posted or stamped and the held item stays, which is what lets
    // the next tick try the whole digest again.
    EXPECT_TRUE(posted().isEmpty());
    EXPECT_EQ(notifier->held().digestDeliveredAt(), std::nullopt);
    EXPECT_EQ(notifier->held().load().size(), 1);

    // 59 seconds are one short of the minute, so the count of reads must not change; the single
    // second further down completes it.
    time.advance(std::chrono::seconds(59));
    drainEvents();
    EXPECT_EQ(digestReads().size(), 1);
    digestFails = false;
    time.advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return !posted().isEmpty(); }));
    // One failed read and one good one.
    EXPECT_EQ(digestReads().size(), 2);
    EXPECT_EQ(posted().constFirst().title, QStringLiteral("Yesterday"));
    EXPECT_EQ(posted().constFirst().body, QStringLiteral("Overnight: 1 refund"));
    EXPECT_TRUE(notifier->held().load().isEmpty());
    EXPECT_EQ(notifier->held().digestDeliveredAt(), time.now());

    // Once a day: later ticks read nothing more.
    ASSERT_TRUE(waitUntil(sleepingAMinute));
    time.advance(std::chrono::minutes(3));
    drainEvents();
    EXPECT_EQ(digestReads().size(), 2);
    EXPECT_EQ(posted().size(), 1);
}

TEST_F(AppModelNotificationsTest, StartingTheModelStartsTheTicker)
{
    // Activity held in quiet hours that have ended: the first tick tells it.
    server.route("GET", userPath, ScriptedResponse::empty(500));
    notifier->held().add({HeldActivity{QStringLiteral("h1"), QStringLiteral("p1"), QStringLiteral("refund")}});
    makeNotifyingModel(notifying());
    // Making the model and the controller must not tick by itself, so the events are drained and
    // the list checked before `start`.
    drainEvents();
    EXPECT_TRUE(posted().isEmpty());
    model->start();
    ASSERT_TRUE(waitUntil([&] { return !posted().isEmpty(); }));
    EXPECT_EQ(postedTitles(), QStringList{QStringLiteral("During quiet hours")});
    EXPECT_TRUE(notifier->held().load().isEmpty());
}

TEST_F(AppModelNotificationsTest, TheDigestCountsUnexpiredNotesAndEndsQuietlyWhenTheSessionEndsDuringItsRead)
{
    const qint64 now = noon + 5 * second;
    // Of the three notes, n2 ran out one millisecond before `now` and n3 has a minute left.
    // Together with n1 that makes the two notes the digest names.
    QJsonObject expired = note(QStringLiteral("n2"), QStringLiteral("p1"), noon);
    expired.insert(QStringLiteral("expires_at"), now - 1);
    QJsonObject later = note(QStringLiteral("n3"), QStringLiteral("p1"), noon);
    later.insert(QStringLiteral("expires_at"), now + minute);
    server.route("GET", notesPath, notesPage({note(QStringLiteral("n1"), QStringLiteral("p1"), noon), expired, later}));
    AppPreferences preferences = notifying();
    preferences.digestEnabled = true;
    refreshedModel(preferences);
    // The live store keeps the expired note too, so it is the digest that leaves it out of the
    // count.
    ASSERT_TRUE(driveUntil([&] { return model->liveStore() && model->liveStore()->notes().size() == 3; }));
    server.route("GET", portfolioPath, portfolioAnswer({QStringLiteral("p1")}));

    run(notifications->notificationTick(time.now()));
    ASSERT_EQ(posted().size(), 1);
    // The portfolio answer adds no line of its own here, so the notes line is the whole body.
    EXPECT_EQ(posted().constFirst().body, QStringLiteral("2 Nimbra notes on the board"));

    // Signed out while the 30-day portfolio is read: nothing posted, nothing stamped.
    MemorySettingsStore unused;
    // The digest just delivered has stamped today. Moving the stamp back a day makes the next tick
    // read again.
    notifier->held().setDigestDeliveredAt(time.now().addDays(-1));
    server.hold("GET", portfolioPath);
    // Started but not waited for, so the test can sign out while the request is held by the
    // server.
    auto tick = begin(notifications->notificationTick(time.now()));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount("GET", portfolioPath) == 1; }));
    run(model->clearToken());
    server.release("GET", portfolioPath);
    finish(tick);
    EXPECT_EQ(posted().size(), 1);
    // The stamp still says yesterday, so a digest cut short does not count as delivered.
    EXPECT_EQ(notifier->held().digestDeliveredAt(), time.now().addDays(-1));
}

TEST_F(AppModelNotificationsTest, AFailedDigestReadIsLoggedOncePerNewFailureWithoutTheServicesText)
{
    server.route("GET", userPath, ScriptedResponse::empty(500));
    AppPreferences preferences = notifying();
    preferences.digestEnabled = true;
    refreshedModel(preferences);
    // Made after the refresh, because the messages are compared as a whole and those of the setup
    // would be among them.
    CapturingLog digestLog{{QStringLiteral("pelorin.notifications")}};
    // Compared with the failure just before: the first 503 is logged, the second is not, 502 is,
    // and the last 503 is logged again because 502 came between.
    for (const int status : {503, 503, 502, 503}) {
        server.route("GET", portfolioPath, ScriptedResponse::json(R"({"message":"upstream said no"})", status));
        run(notifications->notificationTick(time.now()));
    }
    const QString failed = QStringLiteral("the morning digest's read failed: HTTP %1, host ");
    const QString host = server.baseURL().host();
    // The comparison covers the full messages, so the text in the service's answer would show up
    // here if it were logged.
    EXPECT_EQ(digestLog.messages(),
              (QStringList{failed.arg(503) + host, failed.arg(502) + host, failed.arg(503) + host}));
    // A failed read is not stamped, so each of the four ticks reads again, logged or not.
    EXPECT_EQ(digestReads().size(), 4);
    EXPECT_TRUE(posted().isEmpty());
}

TEST_F(AppModelNotificationsTest, ActivityInQuietHoursIsHeldAndToldAfterThemWhenTheDigestIsOff)
{
    AppPreferences preferences = notifying();
    // Noon lies between 11 and 13, so the test begins inside quiet hours.
    preferences.quietHoursEnabled = true;
    preferences.quietHoursStart = 11;
    preferences.quietHoursEnd = 13;
    refreshedModel(preferences);

    // Two of the three are held. The third belongs to a project the dashboard does not list and is
    // dropped before the notifier would hold it.
    notifications->notify({activity(QStringLiteral("e1"), QStringLiteral("p1")),
                           activity(QStringLiteral("e2"), QStringLiteral("p1")),
                           activity(QStringLiteral("off"), QStringLiteral("not-on-the-dashboard"))});
    drainEvents();
    EXPECT_TRUE(posted().isEmpty());
    EXPECT_EQ(notifier->held().load().size(), 2);
    // Work and notes are not held in quiet hours.
    notifications->notifyWork({work(QStringLiteral("w1"), QStringLiteral("p1"))});
    drainEvents();
    EXPECT_TRUE(posted().isEmpty());

    // Still in quiet hours, so this tick leaves the two held events where they are.
    run(notifications->notificationTick(time.now()));
    EXPECT_TRUE(posted().isEmpty());
    // The end hour is not part of quiet hours: with 11 to 12, noon is already outside, and the
    // clock need not move.
    preferences.quietHoursEnd = 12;
    model->setPreferences(preferences);
    run(notifications->notificationTick(time.now()));
    ASSERT_EQ(posted().size(), 1);
    EXPECT_EQ(posted().constFirst().title, QStringLiteral("During quiet hours"));
    EXPECT_EQ(posted().constFirst().body, QStringLiteral("2 sign-ups · Alpha"));
    // Both events come from p1, so the summary links to that project's dashboard.
    EXPECT_EQ(posted().constFirst().userInfo.value(QStringLiteral("url")),
              PelorinURLBuilder(server.baseURL().toString()).dashboardURL(QStringLiteral("p1"))->toString());
    run(notifications->notificationTick(time.now()));
    EXPECT_EQ(posted().size(), 1);
}

TEST_F(AppModelNotificationsTest, WithoutADashboardActivityIsNotNotifiedWhileWorkIs)
{
    // The model is made but not refreshed, so there is no dashboard to look a project up in.
    // Activity needs one; work is posted regardless, with the app's name in its title where the
    // project's name would stand.
    makeNotifyingModel(notifying());
    notifications->notify({activity(QStringLiteral("e1"), QStringLiteral("p1"))});
    notifications->notifyWork({work(QStringLiteral("w1"), QStringLiteral("p1"))});
    drainEvents();
    EXPECT_EQ(postedTitles(), QStringList{QStringLiteral("Waiting for approval · Pelorin")});
    EXPECT_EQ(posted().constFirst().userInfo.value(QStringLiteral("work_item_id")), QStringLiteral("w1"));
}

TEST_F(AppModelNotificationsTest, AMutedProjectStaysMutedAfterALaterSaveOfTheWholeRecord)
{
    refreshedModel(notifying());
    notifications->notify({activity(QStringLiteral("e1"), QStringLiteral("p1"))});
    drainEvents();
    ASSERT_EQ(posted().size(), 1);
    // A copy, since the answers below need the request whatever happens to the recorded list.
    const NotificationRequest shown = posted().constFirst();

    // Answered twice on purpose: the stored list must still hold p1 a single time.
    center->respond(shown, QStringLiteral("PELORIN_MUTE_PROJECT"));
    center->respond(shown, QStringLiteral("PELORIN_MUTE_PROJECT"));
    const QByteArray stored = settings.data(QStringLiteral("notifications.mutedProjectIDs")).value_or(QByteArray());
    EXPECT_EQ(QJsonDocument::fromJson(stored).array(), QJsonArray{QStringLiteral("p1")});
    // Stored once, with every other setting kept.
    EXPECT_EQ(AppPreferences::load(settings), model->preferences());

    // Muting covers work as well as activity, so neither of these two may be posted.
    notifications->notify({activity(QStringLiteral("e2"), QStringLiteral("p1"))});
    notifications->notifyWork({work(QStringLiteral("w1"), QStringLiteral("p1"))});
    // A settings operation saves the whole record: the mute must survive it.
    model->togglePinnedProject(QStringLiteral("p1"));
    notifications->notify({activity(QStringLiteral("e3"), QStringLiteral("p1"))});
    drainEvents();
    // Still the notification from before the mute: e2, w1 and e3 were all silenced.
    EXPECT_EQ(posted().size(), 1);
    // Pinning wrote the model's whole set of preferences. Had the mute gone to the store alone and
    // not to the model, this save would have wiped it out.
    EXPECT_TRUE(AppPreferences::load(settings).mutedNotificationProjectIDs.contains(QStringLiteral("p1")));
    EXPECT_EQ(AppPreferences::load(settings).pinnedProjectIDs, QStringList{QStringLiteral("p1")});
}

TEST_F(AppModelNotificationsTest, AClickOpensOnlyAWebLink)
{
    refreshedModel(notifying());
    // Clicking the notification and pressing its open button are both tried with the file link, so
    // the scheme has to be checked on both ways in.
    NotificationRequest request{QStringLiteral("x"), {}, {}, QStringLiteral("PELORIN_ACTIVITY"), {}, {}};
    request.userInfo.insert(QStringLiteral("url"), QStringLiteral("http://board.example/p1"));
    notifier->center();
    center->respond(request, QStringLiteral("default"));
    request.userInfo.insert(QStringLiteral("url"), QStringLiteral("file:///etc/passwd"));
    center->respond(request, QStringLiteral("default"));
    center->respond(request, QStringLiteral("PELORIN_OPEN"));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(QStringLiteral("http://board.example/p1"))});
    EXPECT_TRUE(opener.refused.isEmpty());
}

// Adds a started model whose live store lists one work item, w1, since approving from a
// notification needs an item found there.
class AppModelApproveTest : public AppModelNotificationsTest
{
protected:
    const QByteArray approvePath = apiPath("projects/p1/action-queue/w1/approve");

    void startWithWork()
    {
        // Routed before the model starts, so that its reads of the work list can find the item.
        server.route("GET", workPath("p1"), workPage({workItem(QStringLiteral("w1"), QStringLiteral("p1"), noon)}));
        makeNotifyingModel(notifying());
        model->start();
        waitForIdle();
        // The work list arrives some time after the start, so the clock is driven until the store
        // has it.
        ASSERT_TRUE(driveUntil([&] { return model->liveStore() && !model->liveStore()->work().isEmpty(); }));
    }
};

TEST_F(AppModelApproveTest, ApproveActsOnlyOnAnItemOfTheLiveStoresWorkList)
{
    server.route("POST", approvePath, ScriptedResponse::json("{}"));
    startWithWork();
    // The unlisted id is answered first, so its request would have had its chance by the time w1's
    // approval has finished.
    respondToWork(QStringLiteral("not-listed"), QStringLiteral("PELORIN_APPROVE"));
    respondToWork(QStringLiteral("w1"), QStringLiteral("PELORIN_APPROVE"));
    ASSERT_TRUE(
        waitUntil([&] { return count("POST", approvePath) == 1 && model->liveStore()->workActions().isEmpty(); }));
    drainEvents();
    EXPECT_EQ(count("POST", approvePath), 1);
    EXPECT_EQ(server.requestsTo("POST", apiPath("projects/p1/action-queue/not-listed/approve")).size(), 0);
    // A successful approval is not told.
    EXPECT_TRUE(posted().isEmpty());
}

TEST_F(AppModelApproveTest, AFailedApprovalIsToldAndACancelledOneIsNot)
{
    server.route("POST", approvePath, ScriptedResponse::json(R"({"error":{"message":"Nope"}})", 500));
    startWithWork();
    run(notifications->approveFromNotification(QStringLiteral("w1")));
    ASSERT_EQ(posted().size(), 1);
    // Its own identifier keeps the message from replacing the work notification "pelorin.work.w1",
    // and the activity category keeps a second "Approve" button off it.
    EXPECT_EQ(posted().constFirst().identifier, QStringLiteral("pelorin.work.failed.w1"));
    EXPECT_EQ(posted().constFirst().title, QStringLiteral("Not approved · Item w1"));
    EXPECT_FALSE(posted().constFirst().body.isEmpty());
    EXPECT_EQ(posted().constFirst().category, QStringLiteral("PELORIN_ACTIVITY"));

    // Signing out while the approval is under way cancels it: nothing is told.
    server.hold("POST", approvePath);
    // Left running, so the session can end while the server holds the request.
    auto approval = begin(notifications->approveFromNotification(QStringLiteral("w1")));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount("POST", approvePath) == 1; }));
    run(model->clearToken());
    finish(approval);
    // Released after the approval has ended, which shows that the cancelled approval did not wait
    // for the server; a late answer must not add a notification either.
    server.releaseAll();
    drainEvents();
    EXPECT_EQ(posted().size(), 1);
}

TEST_F(AppModelApproveTest, AnApprovalWhoseConnectionDropsIsSentOnceAndTold)
{
    // Read by the service, then closed without an answer: sending it again would approve twice.
    server.route("POST", approvePath, ScriptedResponse::dropConnection());
    startWithWork();
    run(notifications->approveFromNotification(QStringLiteral("w1")));
    EXPECT_EQ(count("POST", approvePath), 1);
    ASSERT_EQ(posted().size(), 1);
    EXPECT_EQ(posted().constFirst().title, QStringLiteral("Not approved · Item w1"));
    // The service gave no message, so the body is the text of the connection's own error.
    EXPECT_EQ(posted().constFirst().body, QStringLiteral("Connection closed"));
    // Without a confirmed approval the item stays in the list.
    EXPECT_EQ(model->liveStore()->work().size(), 1);
}

TEST_F(AppModelApproveTest, AFailedApprovalIsLoggedOnceWhileTheSameFailureLasts)
{
    server.route("POST", approvePath, ScriptedResponse::json(R"({"error":{"message":"Nope"}})", 500));
    startWithWork();
    // Drops what was logged while the model started.
    log.clear();
    run(notifications->approveFromNotification(QStringLiteral("w1")));
    run(notifications->approveFromNotification(QStringLiteral("w1")));
    server.route("POST", approvePath, ScriptedResponse::json(R"({"error":{"message":"Nope"}})", 409));
    run(notifications->approveFromNotification(QStringLiteral("w1")));
    const QString host = server.baseURL().host();
    // 500, 500, 409 give two lines: the second 500 repeats the one before it, and the change of
    // status is a new failure.
    EXPECT_EQ(log.messages().filter(QStringLiteral("a work item's")),
              (QStringList{QStringLiteral("a work item's approve failed: HTTP 500, host ") + host,
                           QStringLiteral("a work item's approve failed: HTTP 409, host ") + host}));
    EXPECT_EQ(posted().size(), 3) << "each failure is still told";
}

TEST_F(AppModelNotificationsTest, AnOutageIsToldAfterFiveMinutesNamingTheHostAndForgottenWithoutALiveStore)
{
    // Set before the refresh, so the live store meets failing batches from its start and notes
    // since when the server is unreachable.
    server.routeHandler("POST", batchPath, [](const ScriptedRequest&) { return ScriptedResponse::empty(503); });
    refreshedModel(notifying());
    ASSERT_TRUE(driveUntil([&] { return model->liveStore() && model->liveStore()->unreachableSince(); }));
    // Copied, as the live store it comes from goes away when the test signs out.
    const QDateTime since = *model->liveStore()->unreachableSince();
    NotificationSettings on;
    on.enabled = true;

    // Five minutes are 300 seconds and the limit is inclusive: 299 is too early, 300 is told. The
    // times are passed in, so the clock need not move.
    run(notifications->outageTick(since.addSecs(299), on));
    EXPECT_TRUE(posted().isEmpty());
    run(notifications->outageTick(since.addSecs(300), on));
    ASSERT_EQ(posted().size(), 1);
    EXPECT_EQ(posted().constFirst().title, QStringLiteral("127.0.0.1 is not answering"));
    EXPECT_EQ(posted().constFirst().category, QStringLiteral("PELORIN_SERVER"));
    EXPECT_EQ(posted().constFirst().threadIdentifier, QStringLiteral("pelorin.portfolio"));
    // The same outage, 100 seconds on, is not told a second time.
    run(notifications->outageTick(since.addSecs(400), on));
    EXPECT_EQ(posted().size(), 1);

    // Signed out: the outage is forgotten without a word.
    run(model->clearToken());
    run(notifications->outageTick(since.addSecs(500), on));
    EXPECT_EQ(posted().size(), 1);
}

} // namespace
