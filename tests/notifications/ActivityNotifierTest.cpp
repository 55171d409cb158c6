/*
 * Drives activity events through `ActivityNotifier` and checks what comes out as notifications,
 * what is held back and what is written to the settings store. Events enter through `receive`, and
 * the settings passed with the call decide whether they are posted at once, held, or dropped. Held
 * items leave through `tick` as a summary or through `deliverDigest` as part of the digest. The
 * store, the virtual clock and the recording center live as long as the test, so what one step
 * holds or stamps is what the next step finds. `test::runTask` finishes each task before the
 * results are read.
 */
#include "notifications/ActivityNotifier.h"

#include "RecordingNotificationCenter.h"
#include "platform/MemorySettingsStore.h"
#include "support/AsyncTest.h"
#include "support/CapturingLog.h"
#include "support/VirtualTime.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace pelorin;

namespace {

// The defaults match `settings()`: project "p1" is the one that has a name there, so an event of
// another project has none to show. The time is the same for events made here, so order in a batch
// comes from the list itself.
ActivityEvent event(const QString& id, const QString& projectID = QStringLiteral("p1"),
                    const QString& kind = QStringLiteral("signup"))
{
    ActivityEvent made;
    made.id = id;
    made.projectID = projectID;
    made.kind = kind;
    made.occurredAt = 1000;
    return made;
}

// Keeps order and repeated ids, so a comparison with the result checks both.
QStringList ids(const QList<HeldActivity>& items)
{
    QStringList result;
    for (const HeldActivity& item : items) {
        result << item.id;
    }
    return result;
}

class ActivityNotifierTest : public ::testing::Test
{
protected:
    // Plain settings mean notifications on, no quiet hours and no digest, the case in which
    // activity is posted at once.
    NotificationSettings settings(bool quiet = false, bool digest = false, bool enabled = true) const
    {
        NotificationSettings made;
        made.enabled = enabled;
        made.quietNow = quiet;
        made.digestEnabled = digest;
        made.projectNames = {{QStringLiteral("p1"), QStringLiteral("Shop")}};
        // Without a project the link ends in "portfolio", with one it ends in the project's id.
        // That lets a test read from the link which of the two was asked for.
        made.boardLink = [](const std::optional<QString>& projectID) {
            return std::optional<QUrl>(
                QUrl(QStringLiteral("https://board.example/") + projectID.value_or(QStringLiteral("portfolio"))));
        };
        return made;
    }

    // Both arguments are taken by value and moved into the task, and the call returns when the
    // task has ended, so a test can look at the results on its next line.
    void receive(QList<ActivityEvent> events, NotificationSettings with)
    {
        test::runTask(notifier.receive(std::move(events), std::move(with)));
    }

    test::VirtualTime time;
    MemorySettingsStore store;
    // Set by the factory below and null until the notifier has asked for its center. The notifier
    // owns the object; this pointer lets the tests read what was recorded and script the answers.
    test::RecordingNotificationCenter* center = nullptr;
    // Declared after the store, the clock and `center`, so it is destroyed before them and its
    // factory finds `center` already initialised.
    ActivityNotifier notifier{store, time, [this] {
                                  auto made = std::make_unique<test::RecordingNotificationCenter>();
                                  center = made.get();
                                  return made;
                              }};
    QList<NotificationRequest>& posted()
    {
        // Makes the center exist first: in a test where nothing was posted, `center` could still
        // be null here.
        notifier.center();
        return center->requests;
    }
};

TEST_F(ActivityNotifierTest, HoldsActivityInQuietHoursOncePerIDAndKeepsTheNewest500)
{
    receive({event(QStringLiteral("a")), event(QStringLiteral("b")), event(QStringLiteral("c"))}, settings(true));
    // Ids already held are not held again; equal ids within one batch are both kept.
    receive({event(QStringLiteral("b")), event(QStringLiteral("d")), event(QStringLiteral("c")),
             event(QStringLiteral("d"))},
            settings(true));
    EXPECT_EQ(ids(notifier.held().load()), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                                        QStringLiteral("d"), QStringLiteral("d")}));
    EXPECT_TRUE(posted().isEmpty());

    // Five items are held at this point. Adding 500 makes 505, so the five oldest fall out and the
    // list runs from n0 to n499.
    QList<HeldActivity> many;
    for (int i = 0; i < 500; ++i) {
        many << HeldActivity{QStringLiteral("n%1").arg(i), QStringLiteral("p1"), QStringLiteral("payment")};
    }
    notifier.held().add(many);
    // A store made afresh over the same settings reads the same list back.
    const QList<HeldActivity> readBack = HeldActivityStore(store).load();
    ASSERT_EQ(readBack.size(), 500);
    EXPECT_EQ(readBack.constFirst().id, QStringLiteral("n0"));
    EXPECT_EQ(readBack.constLast(),
              (HeldActivity{QStringLiteral("n499"), QStringLiteral("p1"), QStringLiteral("payment")}));
}

TEST_F(ActivityNotifierTest, WithNotificationsOffActivityIsNeitherPostedNorHeld)
{
    // Quiet hours are on in this call and off in the next. With notifications switched off neither
    // way keeps the event, so the switch is stronger than quiet hours.
    receive({event(QStringLiteral("a"))}, settings(true, false, false));
    receive({event(QStringLiteral("b"))}, settings(false, false, false));
    EXPECT_TRUE(notifier.held().load().isEmpty());
    EXPECT_TRUE(posted().isEmpty());
}

TEST_F(ActivityNotifierTest, AfterQuietHoursTheFirstTickPostsOneSummaryUnlessTheDigestWaits)
{
    // The second event belongs to p2, which has no name in the settings. The summary therefore
    // counts two sign-ups but names just "Shop".
    receive({event(QStringLiteral("a")), event(QStringLiteral("b"), QStringLiteral("p2"))}, settings(true));
    // Two ticks that must leave the list alone: the first is still in quiet hours, the second is
    // after them but with the digest on, which will tell the held activity itself.
    test::runTask(notifier.tick(settings(true)));
    test::runTask(notifier.tick(settings(false, true)));
    EXPECT_TRUE(posted().isEmpty());
    EXPECT_EQ(notifier.held().load().size(), 2);

    test::runTask(notifier.tick(settings(false, false)));
    ASSERT_EQ(posted().size(), 1);
    // The identifier ends in the id of the first held item, here "a".
    EXPECT_EQ(posted().constFirst().identifier, QStringLiteral("pelorin.activity.summary.a"));
    EXPECT_EQ(posted().constFirst().title, QStringLiteral("During quiet hours"));
    EXPECT_EQ(posted().constFirst().body, QStringLiteral("2 sign-ups · Shop"));
    EXPECT_TRUE(notifier.held().load().isEmpty());
    // The summary emptied the held list, so a second tick has nothing to tell.
    test::runTask(notifier.tick(settings(false, false)));
    EXPECT_EQ(posted().size(), 1);
}

TEST_F(ActivityNotifierTest, PostsAtOnceOutsideQuietHoursWithThreadAndUserInfo)
{
    receive({event(QStringLiteral("a"))}, settings());
    ASSERT_EQ(posted().size(), 1);
    // Refers into the recorded list, so it is read before the next delivery appends to that list
    // and may move its elements.
    const NotificationRequest& request = posted().constFirst();
    EXPECT_EQ(request.identifier, QStringLiteral("pelorin.activity.a"));
    EXPECT_EQ(request.threadIdentifier, QStringLiteral("pelorin.project.p1"));
    EXPECT_EQ(request.category, QStringLiteral("PELORIN_ACTIVITY"));
    EXPECT_EQ(request.userInfo,
              (QMap<QString, QString>{{QStringLiteral("project_id"), QStringLiteral("p1")},
                                      {QStringLiteral("url"), QStringLiteral("https://board.example/p1")}}));

    // Planned without a project: the thread falls back to the portfolio, the link is the
    // portfolio's, and the user info has no `project_id` entry at all.
    test::runTask(
        notifier.deliver(PlannedNotification{QStringLiteral("pelorin.server.up.1"), std::nullopt, QStringLiteral("T"),
                                             QStringLiteral("B"), QStringLiteral("PELORIN_SERVER"), std::nullopt},
                         settings()));
    EXPECT_EQ(posted().constLast().threadIdentifier, QStringLiteral("pelorin.portfolio"));
    EXPECT_EQ(posted().constLast().userInfo,
              (QMap<QString, QString>{{QStringLiteral("url"), QStringLiteral("https://board.example/portfolio")}}));

    // These settings carry no link function, so the `url` entry is left out, while the project and
    // the work item still travel in the user info.
    test::runTask(notifier.deliver(PlannedNotification{QStringLiteral("pelorin.work.w"), QStringLiteral("p1"),
                                                       QStringLiteral("T"), QStringLiteral("B"),
                                                       QStringLiteral("PELORIN_WORK"), QStringLiteral("w")},
                                   NotificationSettings{true, false, false, {}, {}}));
    EXPECT_EQ(posted().constLast().userInfo,
              (QMap<QString, QString>{{QStringLiteral("project_id"), QStringLiteral("p1")},
                                      {QStringLiteral("work_item_id"), QStringLiteral("w")}}));
}

TEST_F(ActivityNotifierTest, TheDigestAlwaysClearsAndStampsAndPostsWhatItHas)
{
    // The last three digits are milliseconds. The identifier uses whole seconds, 1750000123456 /
    // 1000 = 1750000123, while the stamp keeps the full value.
    time.setNow(1'750'000'123'456);
    receive({event(QStringLiteral("a")), event(QStringLiteral("b"), QStringLiteral("p1"), QStringLiteral("refund"))},
            settings(true));
    test::runTask(notifier.deliverDigest(QStringLiteral("Shop 12 sign-ups"), 1, settings(false, true)));
    ASSERT_EQ(posted().size(), 1);
    EXPECT_EQ(posted().constFirst().identifier, QStringLiteral("pelorin.digest.1750000123"));
    EXPECT_EQ(posted().constFirst().title, QStringLiteral("Yesterday"));
    // Three parts joined by line breaks: the text handed in, the held activity counted by kind,
    // and the number of notes.
    EXPECT_EQ(posted().constFirst().body,
              QStringLiteral("Shop 12 sign-ups\nOvernight: 1 sign-up, 1 refund\n1 Nimbra note on the board"));
    EXPECT_EQ(posted().constFirst().threadIdentifier, QStringLiteral("pelorin.portfolio"));
    EXPECT_TRUE(notifier.held().load().isEmpty());
    EXPECT_EQ(notifier.held().digestDeliveredAt(), time.now());
    EXPECT_EQ(store.object(QStringLiteral("notifications.digestDeliveredAt")), QVariant(qlonglong(1'750'000'123'456)));

    // The first digest cleared the held list and no text is given, so the notes line stands alone,
    // now in the plural.
    test::runTask(notifier.deliverDigest(std::nullopt, 2, settings(false, true)));
    EXPECT_EQ(posted().constLast().body, QStringLiteral("2 Nimbra notes on the board"));

    // Nothing to say: nothing posted, still stamped and cleared.
    receive({event(QStringLiteral("c"))}, settings(true));
    time.setNow(1'750'000'999'000);
    // The last argument turns notifications off. The held sign-up would otherwise give an
    // "Overnight" line, yet the list is cleared and the time stamped just the same.
    test::runTask(notifier.deliverDigest(std::nullopt, 0, settings(false, true, false)));
    EXPECT_EQ(posted().size(), 2);
    EXPECT_TRUE(notifier.held().load().isEmpty());
    EXPECT_EQ(notifier.held().digestDeliveredAt(), time.now());
    // Notifications are on again, but there is no text, no held item and no note, so the count
    // stays at 2.
    test::runTask(notifier.deliverDigest(std::nullopt, 0, settings(false, true)));
    EXPECT_EQ(posted().size(), 2);
}

TEST_F(ActivityNotifierTest, UnreadableStoredValuesReadAsNothing)
{
    struct Case
    {
        const char* name;
        QVariant held;
        QVariant stamp;
    };
    // Each row spoils both stored values at once. The list has to be bytes holding a JSON array of
    // objects with three text members, and the stamp an integer, so text, a fraction, a boolean,
    // bytes and a list are refused as stamps.
    const QList<Case> cases{
        {"text", QStringLiteral("[]"), QStringLiteral("2026-01-01")},
        {"malformed", QByteArray("[{\"id\":\"a\""), 12.5},
        {"member missing", QByteArray(R"([{"id":"a","projectID":"p"}])"), true},
        {"wrong type", QByteArray(R"([{"id":"a","projectID":"p","kind":3}])"), QByteArray("1")},
        {"not an array", QByteArray(R"({"id":"a","projectID":"p","kind":"signup"})"), QVariantList{1}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        store.setObject(QStringLiteral("notifications.heldActivity.v1"), each.held);
        store.setObject(QStringLiteral("notifications.digestDeliveredAt"), each.stamp);
        EXPECT_TRUE(notifier.held().load().isEmpty());
        EXPECT_EQ(notifier.held().digestDeliveredAt(), std::nullopt);
    }
    // Members beyond the three are ignored; the next add replaces an unreadable value.
    store.setObject(QStringLiteral("notifications.heldActivity.v1"),
                    QByteArray(R"([{"id":"a","projectID":"p","kind":"signup","extra":1}])"));
    // The value was put into the store directly, past the notifier, so `load` has to read the
    // store again rather than answer from a copy.
    EXPECT_EQ(ids(notifier.held().load()), QStringList{QStringLiteral("a")});
    store.setObject(QStringLiteral("notifications.heldActivity.v1"), QByteArray("garbage"));
    notifier.held().add({HeldActivity{QStringLiteral("b"), QStringLiteral("p"), QStringLiteral("signup")}});
    EXPECT_EQ(ids(notifier.held().load()), QStringList{QStringLiteral("b")});
}

TEST_F(ActivityNotifierTest, ANotificationTheServiceRefusesIsLoggedOncePerNewFailure)
{
    test::CapturingLog log{{QStringLiteral("pelorin.notifications")}};
    // The lambda below writes to `center`, which has to exist before the first delivery.
    notifier.center();
    // An empty refusal stands for success: the center then accepts the notification, which ends
    // the run of equal failures.
    const auto deliver = [&](const QString& refusal) {
        center->accepts = refusal.isEmpty();
        center->refusal = refusal;
        receive({event(QStringLiteral("a"))}, settings());
    };
    const QString refused = QStringLiteral("Notify answered org.example.Error.Refused");
    const QString noReply = QStringLiteral("Notify answered org.freedesktop.DBus.Error.NoReply");
    // The same refusal again says nothing new; another one, or the same after a notification was
    // shown, is logged again.
    for (const QString& refusal : {refused, refused, noReply, noReply, QString(), refused}) {
        deliver(refusal);
    }
    const QString service = QStringLiteral(", service org.example.Notifications");
    // Of six deliveries the first, third and sixth are logged. The second and fourth repeat the
    // failure before them, the fifth succeeds, and that success makes the sixth news again.
    EXPECT_EQ(log.messages(), (QStringList{QStringLiteral("a notification was not shown: ") + refused + service,
                                           QStringLiteral("a notification was not shown: ") + noReply + service,
                                           QStringLiteral("a notification was not shown: ") + refused + service}));
    // Silence in the log does not stop the attempts. Outside quiet hours the same event id is also
    // posted each time it is received.
    EXPECT_EQ(posted().size(), 6);
}

TEST_F(ActivityNotifierTest, TheCenterIsMadeOnceWithTheCategoriesAndItsAnswersAreRouted)
{
    // Both calls must give the same object. A second center would leave the categories and the
    // response connection on one and the posts on another.
    NotificationCenter& first = notifier.center();
    EXPECT_EQ(&first, &notifier.center());
    ASSERT_EQ(center->categories.size(), 2);
    EXPECT_EQ(center->categories.at(1).actions.at(0).title, QStringLiteral("Approve"));
    QSignalSpy mutes(&notifier.responses(), &NotificationResponseRouter::muteProject);
    // This request was not posted by the notifier: the router takes the project to mute from
    // `project_id` in the user info that comes with the answer.
    center->respond(NotificationRequest{QStringLiteral("x"),
                                        {},
                                        {},
                                        QStringLiteral("PELORIN_ACTIVITY"),
                                        {},
                                        {{QStringLiteral("project_id"), QStringLiteral("p7")}}},
                    QStringLiteral("PELORIN_MUTE_PROJECT"));
    ASSERT_EQ(mutes.size(), 1);
    EXPECT_EQ(mutes.at(0).at(0).toString(), QStringLiteral("p7"));
}

} // namespace
