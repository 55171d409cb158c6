/*
 * Talks to a notification service over the session bus, played by a fake that holds the service's
 * name. Requests leave through `add`; clicks come back as bus signals, which the center matches to
 * a shown notification before it reports them through `didReceiveResponse`, collected here in
 * `responses`. The name has to be claimed before the center is made, and the categories set before
 * a post. Bus messages arrive later than they are sent, so the tests wait for a condition or post
 * a further notification and use its answer as proof that earlier messages were handled.
 */
#include "notifications/ActivityNotifier.h"
#include "notifications/NotificationResponseRouter.h"
#include "platform/MemorySettingsStore.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationPermission.h"
#include "support/AsyncTest.h"
#include "support/FakeNotificationServer.h"
#include "support/VirtualTime.h"

#include <QDBusArgument>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

using namespace pelorin;
using pelorin::test::FakeNotificationServer;

namespace {

// Title and body contain markup characters, which makes escaping visible. The default user info
// holds a link, so a test can check that it stays out of the hints.
NotificationRequest request(const QString& identifier, const QString& category,
                            QMap<QString, QString> userInfo = {
                                {QStringLiteral("url"), QStringLiteral("https://x.test/")}})
{
    return NotificationRequest{identifier, QStringLiteral("Title <b>"),         QStringLiteral("Body <i>x</i> & more"),
                               category,   QStringLiteral("pelorin.portfolio"), std::move(userInfo)};
}

// The desktop's notification service over the session bus, with the fake service holding its name.
class DesktopNotificationCenterTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running without its service.
        ASSERT_TRUE(server.claim());
        makeCenter();
    }

    // Can be called again for a center that knows nothing of earlier posts, capabilities or
    // owners; the one before it is destroyed.
    void makeCenter()
    {
        center = NotificationCenter::createSystem(time);
        // The buttons of a notification are looked up by its category, so the categories come
        // before the first post.
        center->setCategories(NotificationResponseRouter::categories());
        QObject::connect(center.get(), &NotificationCenter::didReceiveResponse,
                         [this](const NotificationResponse& response) { responses.append(response); });
    }

    // A single attempt, true when the service's answer was accepted.
    bool tryPost(const NotificationRequest& posted) { return test::runTask(center->add(posted)).shown(); }
    // A center trusts no answer while it hears of a change of the service's owner (such as the
    // fake's own start, reported late): posts until one is taken.
    bool post(const NotificationRequest& posted)
    {
        // A retry can leave an earlier call in the fake's list, which is why the tests look at the
        // last call and not at the number of calls.
        return test::waitUntil([&] { return tryPost(posted); });
    }

    // The id the service gave the last notification.
    uint lastID() const { return server.notifyCalls().constLast().id; }

    test::VirtualTime time;
    FakeNotificationServer server;
    std::unique_ptr<NotificationCenter> center;
    QList<NotificationResponse> responses;
};

TEST_F(DesktopNotificationCenterTest, SendsTextsHintsAndTheActionsOfEachCategory)
{
    struct Case
    {
        QString category;
        QStringList actions;
    };
    // Actions alternate between key and label. "default", with an empty label, is the click on the
    // notification itself; it is offered in all three categories, even where there are no buttons.
    const QList<Case> cases{
        {QStringLiteral("PELORIN_ACTIVITY"),
         {QStringLiteral("default"), QString(), QStringLiteral("PELORIN_OPEN"), QStringLiteral("Open"),
          QStringLiteral("PELORIN_MUTE_PROJECT"), QStringLiteral("Mute project")}},
        {QStringLiteral("PELORIN_WORK"),
         {QStringLiteral("default"), QString(), QStringLiteral("PELORIN_APPROVE"), QStringLiteral("Approve"),
          QStringLiteral("PELORIN_OPEN"), QStringLiteral("Review")}},
        {QStringLiteral("PELORIN_SERVER"), {QStringLiteral("default"), QString()}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.category.toStdString());
        // The identifier differs per category, so no post replaces the one before and `replacesID`
        // stays 0.
        ASSERT_TRUE(post(request(QStringLiteral("pelorin.test.") + each.category, each.category)));
        const FakeNotificationServer::NotifyCall& call = server.notifyCalls().constLast();
        EXPECT_EQ(call.appName, QStringLiteral("Pelorin"));
        EXPECT_EQ(call.replacesID, 0u);
        EXPECT_EQ(call.summary, QStringLiteral("Title <b>"));
        // Sent as it is, because the fake does not announce markup unless a test tells it to.
        EXPECT_EQ(call.body, QStringLiteral("Body <i>x</i> & more"));
        EXPECT_EQ(call.actions, each.actions);
        EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("app.pelorin.helper"));
        EXPECT_EQ(call.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
        EXPECT_FALSE(call.appIcon.isEmpty());
        // The user info never leaves the process.
        EXPECT_FALSE(call.hints.contains(QStringLiteral("url")));
    }
    // Three posts and one read of the capabilities: the center keeps the answer for as long as the
    // service stays the same.
    EXPECT_EQ(server.capabilityCalls(), 1);
}

TEST_F(DesktopNotificationCenterTest, SendsTheAppsIconAsPixels)
{
    QPixmap pixels(16, 16);
    pixels.fill(Qt::red);
    QGuiApplication::setWindowIcon(QIcon(pixels));
    // The result is kept and checked after the icon is reset, because the window icon belongs to
    // the whole application and a failed assertion would leave it set for later tests.
    const bool posted = post(request(QStringLiteral("pelorin.a"), QStringLiteral("PELORIN_ACTIVITY")));
    QGuiApplication::setWindowIcon(QIcon());
    ASSERT_TRUE(posted);
    const QVariant hint = server.notifyCalls().constLast().hints.value(QStringLiteral("image-data"));
    // The pixels travel as a D-Bus structure, which Qt hands over as a `QDBusArgument` still to be
    // unpacked.
    ASSERT_TRUE(hint.canConvert<QDBusArgument>());
    const QDBusArgument argument = hint.value<QDBusArgument>();
    int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
    bool alpha = false;
    QByteArray data;
    argument.beginStructure();
    // The fields have to be read in the order in which they were written; the types must match as
    // well.
    argument >> width >> height >> stride >> alpha >> bits >> channels >> data;
    argument.endStructure();
    EXPECT_EQ(width, 16);
    // `stride` is the length of one row in bytes. With 16 pixels of 4 channels it is 64 when rows
    // have no padding, which makes 1024 bytes for 16 rows.
    EXPECT_EQ(data.size(), stride * height);
    EXPECT_EQ(channels, 4);
    // Red, opaque, in RGBA order.
    EXPECT_EQ(data.left(4), QByteArray("\xff\x00\x00\xff", 4));
}

TEST_F(DesktopNotificationCenterTest, AnIdentifierPostedAgainReplacesItsNotificationUntilClosed)
{
    ASSERT_TRUE(post(request(QStringLiteral("pelorin.work.w1"), QStringLiteral("PELORIN_WORK"))));
    const uint first = lastID();
    // Another identifier starts a notification of its own, so it must not take the place of the
    // first.
    ASSERT_TRUE(post(request(QStringLiteral("pelorin.work.w2"), QStringLiteral("PELORIN_WORK"))));
    EXPECT_EQ(server.notifyCalls().constLast().replacesID, 0u);
    // w1 is still shown, so the post names the service's id for it, even with w2 posted in
    // between.
    ASSERT_TRUE(post(request(QStringLiteral("pelorin.work.w1"), QStringLiteral("PELORIN_WORK"))));
    EXPECT_EQ(server.notifyCalls().constLast().replacesID, first);

    server.closeNotification(first);
    // The close is handled once a later answer of the service has come in.
    ASSERT_TRUE(post(request(QStringLiteral("pelorin.other"), QStringLiteral("PELORIN_WORK"))));
    // Once closed, the old id is forgotten and the same identifier starts afresh with 0.
    ASSERT_TRUE(post(request(QStringLiteral("pelorin.work.w1"), QStringLiteral("PELORIN_WORK"))));
    EXPECT_EQ(server.notifyCalls().constLast().replacesID, 0u);
}

TEST_F(DesktopNotificationCenterTest, EscapesTheBodyOnlyForAServiceThatReadsMarkup)
{
    // Set before the first post, since the capabilities are read then and kept.
    server.setCapabilities({QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")});
    ASSERT_TRUE(post(request(QStringLiteral("pelorin.a"), QStringLiteral("PELORIN_ACTIVITY"))));
    // `<`, `>` and `&` are replaced in the body, so a service that reads markup shows the
    // characters instead of formatting. The title goes out unchanged in either case.
    EXPECT_EQ(server.notifyCalls().constLast().body, QStringLiteral("Body &lt;i&gt;x&lt;/i&gt; &amp; more"));
    EXPECT_EQ(server.notifyCalls().constLast().summary, QStringLiteral("Title <b>"));
}

TEST_F(DesktopNotificationCenterTest, AServiceWithoutActionsGetsNoneAndItsAnswersAreRefused)
{
    // "actions" is missing from the list, so the post must carry no buttons and no "default"
    // entry.
    server.setCapabilities({QStringLiteral("body")});
    ASSERT_TRUE(post(request(QStringLiteral("pelorin.work.w1"), QStringLiteral("PELORIN_WORK"))));
    EXPECT_TRUE(server.notifyCalls().constLast().actions.isEmpty());
    // Both keys would be valid for a work notification, so what makes the center refuse them is
    // the missing capability.
    server.invokeAction(lastID(), QStringLiteral("PELORIN_APPROVE"));
    server.invokeAction(lastID(), QStringLiteral("default"));
    // The bus keeps the order of messages from one sender, so once this post is answered the two
    // signals before it have arrived as well.
    ASSERT_TRUE(post(request(QStringLiteral("pelorin.sentinel"), QStringLiteral("PELORIN_WORK"))));
    test::drainEvents();
    EXPECT_TRUE(responses.isEmpty());
}

TEST_F(DesktopNotificationCenterTest, ReadsTheCapabilitiesAgainFromARestartedService)
{
    ASSERT_TRUE(post(request(QStringLiteral("pelorin.a"), QStringLiteral("PELORIN_ACTIVITY"))));
    ASSERT_TRUE(server.restart());
    server.setCapabilities({QStringLiteral("body")});
    // Until the center has seen the new owner, the old one's answers are not trusted.
    ASSERT_TRUE(test::waitUntil(
        [&] { return post(request(QStringLiteral("pelorin.b"), QStringLiteral("PELORIN_ACTIVITY"))); }));
    // One read per owner of the name: the first service's list must not be used for the second,
    // which offers no actions.
    EXPECT_EQ(server.capabilityCalls(), 2);
    EXPECT_TRUE(server.notifyCalls().constLast().actions.isEmpty());
}

TEST_F(DesktopNotificationCenterTest, WithoutAServiceNothingIsShownAndPermissionIsNotGranted)
{
    server.dropName();
    // A new center, so that nothing learnt from the service in `SetUp` plays a part.
    makeCenter();
    // Uses `add` directly, since `post` would repeat until its time is up. The capabilities are
    // asked for before the notification is sent, so that is the call named in the failure.
    EXPECT_EQ(
        test::runTask(center->add(request(QStringLiteral("pelorin.a"), QStringLiteral("PELORIN_ACTIVITY")))).failure,
        QStringLiteral("GetCapabilities answered org.freedesktop.DBus.Error.ServiceUnknown"));
    EXPECT_FALSE(test::runTask(center->requestAuthorization()));
}

TEST_F(DesktopNotificationCenterTest, ARefusedNotificationSaysWhichCallFailedWithTheErrorsNameOnly)
{
    // A good post first: the capabilities are then known, and the failure that follows comes from
    // the `Notify` call itself.
    ASSERT_TRUE(post(request(QStringLiteral("pelorin.a"), QStringLiteral("PELORIN_ACTIVITY"))));
    server.setNotifyError(QStringLiteral("org.freedesktop.Notifications.Error.Refused"));
    const NotificationCenter::Posting refused =
        test::runTask(center->add(request(QStringLiteral("pelorin.b"), QStringLiteral("PELORIN_ACTIVITY"))));
    EXPECT_EQ(refused.failure, QStringLiteral("Notify answered org.freedesktop.Notifications.Error.Refused"));
    EXPECT_EQ(center->serviceName(), QStringLiteral("org.freedesktop.Notifications"));
}

TEST_F(DesktopNotificationCenterTest, PermissionIsGrantedWhenTheServiceAnswers)
{
    EXPECT_TRUE(test::runTask(center->requestAuthorization()));
}

TEST_F(DesktopNotificationCenterTest, AnswersCarryTheRequestsUserInfo)
{
    const QMap<QString, QString> info{{QStringLiteral("project_id"), QStringLiteral("p1")},
                                      {QStringLiteral("work_item_id"), QStringLiteral("w1")}};
    // The service sends back an id and an action key. The rest of the answer, user info included,
    // has to come from what the center remembers of the request.
    ASSERT_TRUE(post(request(QStringLiteral("pelorin.work.w1"), QStringLiteral("PELORIN_WORK"), info)));
    server.invokeAction(lastID(), QStringLiteral("PELORIN_APPROVE"));
    ASSERT_TRUE(test::waitUntil([&] { return !responses.isEmpty(); }));
    EXPECT_EQ(responses,
              (QList<NotificationResponse>{{QStringLiteral("PELORIN_APPROVE"), QStringLiteral("pelorin.work.w1"),
                                            QStringLiteral("PELORIN_WORK"), info}}));
}

TEST_F(DesktopNotificationCenterTest, RefusesAnswersThatDoNotComeFromTheServiceForAShownNotification)
{
    struct Case
    {
        const char* name;
        // Sends the answer that must be refused; `id` is the service's id of a shown activity notification.
        std::function<void(DesktopNotificationCenterTest&, uint id)> send;
    };
    // Each row breaks one condition for an answer: the sender, the id, the offered action, the
    // owner that gave out the id, or the time since the close.
    const QList<Case> cases{
        {"from another client", [](auto& t, uint id) { t.server.impostorInvokeAction(id, QStringLiteral("default")); }},
        {"unknown id", [](auto& t, uint id) { t.server.invokeAction(id + 100, QStringLiteral("default")); }},
        {"action the category does not offer",
         [](auto& t, uint id) { t.server.invokeAction(id, QStringLiteral("PELORIN_APPROVE")); }},
        {"id from before the service restarted",
         [](auto& t, uint id) {
             // The restart gives the name a new owner, so the id from before no longer refers to a
             // notification of the service now speaking.
             ASSERT_TRUE(t.server.restart());
             t.server.invokeAction(id, QStringLiteral("default"));
         }},
        {"closed longer ago than the grace",
         [](auto& t, uint id) {
             t.server.closeNotification(id);
             // Its answer shows that the close has been handled. Were the clock moved earlier, the
             // grace would start from the later time and the click would still count.
             ASSERT_TRUE(t.post(request(QStringLiteral("pelorin.flush"), QStringLiteral("PELORIN_ACTIVITY"))));
             // One millisecond past the grace, the nearest time at which the click is too late.
             t.time.advance(std::chrono::milliseconds(NotificationCenter::closedGraceMilliseconds + 1));
             t.server.invokeAction(id, QStringLiteral("default"));
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Each case starts with the name claimed, a new center and no responses, since the case
        // before may have restarted the service or closed notifications.
        ASSERT_TRUE(server.claim());
        makeCenter();
        responses.clear();
        ASSERT_TRUE(post(request(QStringLiteral("pelorin.activity.e1"), QStringLiteral("PELORIN_ACTIVITY"))));
        each.send(*this, lastID());
        // A good answer sent after the refused one arrives after it.
        ASSERT_TRUE(post(request(QStringLiteral("pelorin.sentinel"), QStringLiteral("PELORIN_SERVER"))));
        server.invokeAction(lastID(), QStringLiteral("default"));
        ASSERT_TRUE(test::waitUntil([&] { return !responses.isEmpty(); }));
        test::drainEvents();
        // Exactly one answer, the sentinel's: the bad one was dropped and not merely late.
        ASSERT_EQ(responses.size(), 1);
        EXPECT_EQ(responses.constFirst().requestIdentifier, QStringLiteral("pelorin.sentinel"));
    }
}

TEST_F(DesktopNotificationCenterTest, TakesAClickThatArrivesJustAfterItsClose)
{
    ASSERT_TRUE(post(request(QStringLiteral("pelorin.activity.e1"), QStringLiteral("PELORIN_ACTIVITY"))));
    const uint id = lastID();
    server.closeNotification(id, 2);
    // One second inside the grace. It does not matter whether the close is handled before or after
    // the clock moves, as the click falls within the grace both ways.
    time.advance(std::chrono::milliseconds(NotificationCenter::closedGraceMilliseconds - 1000));
    server.invokeAction(id, QStringLiteral("PELORIN_OPEN"));
    ASSERT_TRUE(test::waitUntil([&] { return !responses.isEmpty(); }));
    EXPECT_EQ(responses.constFirst().actionIdentifier, QStringLiteral("PELORIN_OPEN"));
    // The user info has to outlive the close, or the click would have no link to open.
    EXPECT_EQ(responses.constFirst().userInfo.value(QStringLiteral("url")), QStringLiteral("https://x.test/"));
}

TEST_F(DesktopNotificationCenterTest, TheNotifiersOwnCenterPostsToTheServiceAndRoutesApprove)
{
    MemorySettingsStore store;
    // No factory is passed, so the notifier makes the system's center itself, and this test covers
    // the whole way from a planned notification to the routed answer.
    ActivityNotifier notifier(store, time);
    EXPECT_TRUE(test::runTask(notifier.permission().request()));

    NotificationSettings settings;
    settings.enabled = true;
    // Delivered again until the fake has recorded a call, since the notifier's center may still be
    // hearing of the service's owner.
    ASSERT_TRUE(test::waitUntil([&] {
        test::runTask(
            notifier.deliver(PlannedNotification{QStringLiteral("pelorin.work.w9"), QStringLiteral("p1"),
                                                 QStringLiteral("Waiting for approval · Shop"), QStringLiteral("Post"),
                                                 QStringLiteral("PELORIN_WORK"), QStringLiteral("w9")},
                             settings));
        return !server.notifyCalls().isEmpty();
    }));
    EXPECT_EQ(server.notifyCalls().constLast().summary, QStringLiteral("Waiting for approval · Shop"));

    // Watching starts before the action is sent, so the signal cannot be missed.
    QSignalSpy approvals(&notifier.responses(), &NotificationResponseRouter::approveWork);
    server.invokeAction(lastID(), QStringLiteral("PELORIN_APPROVE"));
    ASSERT_TRUE(test::waitUntil([&] { return approvals.size() == 1; }));
    // The id is the last member of the planned notification; it came back through the remembered
    // user info and not over the bus.
    EXPECT_EQ(approvals.at(0).at(0).toString(), QStringLiteral("w9"));
}

} // namespace
