/*
 * Checks which notifications come out of activity events, work items and notes, and what they say.
 * NotificationPlan::make groups events by project and picks between one plan per event, one
 * summary per project and one summary for everything, depending on how many there are. The
 * notifiable filter decides which events qualify, while work and notes filter their own input and
 * cap the result. Most assertions compare a whole PlannedNotification, so a change to an
 * identifier, title, body or category shows up here.
 */
#include "notifications/NotificationPlan.h"

#include "live/ActivityKind.h"
#include "shared/ActivityWording.h"

#include <gtest/gtest.h>

using namespace pelorin;

namespace {

// Both times are set to the same value, so these tests cannot show which one the newest-first
// order reads.
ActivityEvent event(const QString& id, const QString& projectID, const QString& kind, qint64 occurredAt)
{
    ActivityEvent made;
    made.id = id;
    made.projectID = projectID;
    made.kind = kind;
    made.occurredAt = occurredAt;
    made.recordedAt = occurredAt;
    return made;
}

QStringList identifiers(const QList<PlannedNotification>& plans)
{
    QStringList ids;
    for (const PlannedNotification& plan : plans) {
        ids << plan.identifier;
    }
    return ids;
}

// The lookup result is dereferenced without a check, so pass only events of a known kind; an event
// such as "mystery" must not come through here.
QString wording(const ActivityEvent& event)
{
    return PopoverModel::title(event, *ActivityKind::find(event.kind));
}

const QHash<QString, QString> names{{QStringLiteral("p1"), QStringLiteral("Shop")},
                                    {QStringLiteral("p2"), QStringLiteral("Blog")}};

TEST(NotificationPlanTest, EightEventsOfOneProjectGiveItsSummaryNineGiveOneOverall)
{
    QList<ActivityEvent> events;
    for (int i = 1; i <= 9; ++i) {
        // Odd i gives a sign-up and even i a payment, at times 1000 to 9000. The first eight
        // therefore hold 4 of each, and the ninth adds a fifth sign-up.
        events << event(QStringLiteral("e%1").arg(i), QStringLiteral("p1"),
                        i % 2 ? QStringLiteral("signup") : QStringLiteral("payment"), i * 1000);
    }
    const auto eight = NotificationPlan::make(events.mid(0, 8), names);
    ASSERT_EQ(eight.size(), 1);
    // The identifier ends in the newest event, e8, and also holds the project id, which keeps
    // summaries of different projects apart.
    EXPECT_EQ(eight.constFirst(),
              (PlannedNotification{QStringLiteral("pelorin.activity.summary.p1.e8"), QStringLiteral("p1"),
                                   QStringLiteral("Shop"), QStringLiteral("4 sign-ups, 4 payments"),
                                   QStringLiteral("PELORIN_ACTIVITY"), std::nullopt}));

    const auto nine = NotificationPlan::make(events, names);
    ASSERT_EQ(nine.size(), 1);
    // The ninth event tips the total over the limit: the project id leaves the identifier, the
    // title becomes general and the project name moves into the body. projectID is still p1
    // because all nine events share it.
    EXPECT_EQ(nine.constFirst(), (PlannedNotification{QStringLiteral("pelorin.activity.summary.e9"),
                                                      QStringLiteral("p1"), QStringLiteral("While you were away"),
                                                      QStringLiteral("5 sign-ups, 4 payments · Shop"),
                                                      QStringLiteral("PELORIN_ACTIVITY"), std::nullopt}));
    EXPECT_TRUE(NotificationPlan::make({}, names).isEmpty());
}

TEST(NotificationPlanTest, SmallGroupsGiveOneNotificationPerEventNewestFirstProjectsByID)
{
    const QList<ActivityEvent> events{
        event(QStringLiteral("b1"), QStringLiteral("p2"), QStringLiteral("signup"), 1000),
        event(QStringLiteral("a1"), QStringLiteral("p1"), QStringLiteral("refund"), 1000),
        event(QStringLiteral("b2"), QStringLiteral("p2"), QStringLiteral("payment"), 3000),
        event(QStringLiteral("a2"), QStringLiteral("p1"), QStringLiteral("refund"), 2000),
        // Equal times keep their given order.
        event(QStringLiteral("b3"), QStringLiteral("p2"), QStringLiteral("signup"), 1000),
        event(QStringLiteral("a3"), QStringLiteral("p1"), QStringLiteral("payment"), 1500),
        event(QStringLiteral("a4"), QStringLiteral("p1"), QStringLiteral("signup"), 500),
    };
    const auto plans = NotificationPlan::make(events, names);
    // Four events of p1 collapse into a summary named after its newest, a2 at 2000, while the
    // three of p2 stay separate. p1 comes first although b2 at 3000 is the newest overall, so time
    // orders events within a project, not the projects. b1 and b3 tie at 1000, which needs a
    // stable sort.
    EXPECT_EQ(identifiers(plans),
              (QStringList{QStringLiteral("pelorin.activity.summary.p1.a2"), QStringLiteral("pelorin.activity.b2"),
                           QStringLiteral("pelorin.activity.b1"), QStringLiteral("pelorin.activity.b3")}));
    // The kinds follow an order of their own: refunds come last here although p1's first given
    // event and its newest one are both refunds. The nouns switch between singular and plural by
    // count.
    EXPECT_EQ(plans.at(0).body, QStringLiteral("1 sign-up, 1 payment, 2 refunds"));
    EXPECT_EQ(plans.at(1),
              (PlannedNotification{QStringLiteral("pelorin.activity.b2"), QStringLiteral("p2"), QStringLiteral("Blog"),
                                   wording(events.at(2)), QStringLiteral("PELORIN_ACTIVITY"), std::nullopt}));
}

TEST(NotificationPlanTest, SingleNotificationsNameTheirSourceAndSkipUnknownKinds)
{
    ActivityEvent fromEmail = event(QStringLiteral("e1"), QStringLiteral("p9"), QStringLiteral("signup"), 3000);
    // A source made of whitespace counts as absent, so the channel is used instead, trimmed and
    // capitalised to "Email".
    fromEmail.acquisitionSource = QStringLiteral("  \n ");
    fromEmail.channel = QStringLiteral(" email\n");
    ActivityEvent fromSource = event(QStringLiteral("e2"), QStringLiteral("p9"), QStringLiteral("signup"), 2000);
    // With both fields filled the acquisition source wins over the channel, and its underscore
    // turns into a space: "Google Ads".
    fromSource.acquisitionSource = QStringLiteral("google_ads");
    fromSource.channel = QStringLiteral("email");
    const ActivityEvent plain = event(QStringLiteral("e3"), QStringLiteral("p9"), QStringLiteral("payment"), 1000);
    const ActivityEvent unknown = event(QStringLiteral("e4"), QStringLiteral("p9"), QStringLiteral("mystery"), 4000);

    const auto plans = NotificationPlan::make({fromEmail, unknown, fromSource}, names);
    // The unknown event is the newest at 4000 but yields no plan, so index 0 is fromEmail.
    // Stopping on a wrong size keeps the at() calls below in range.
    ASSERT_EQ(plans.size(), 2);
    // p9 has no entry in names, so the title falls back to the app name.
    EXPECT_EQ(plans.at(0).title, QStringLiteral("Pelorin"));
    EXPECT_EQ(plans.at(0).body, wording(fromEmail) + QStringLiteral(" · from Email"));
    EXPECT_EQ(plans.at(1).body, wording(fromSource) + QStringLiteral(" · from Google Ads"));
    // With neither source nor channel the body is the bare wording, without a trailing separator.
    EXPECT_EQ(NotificationPlan::make({plain}, names).constFirst().body, wording(plain));
}

TEST(NotificationPlanTest, SummaryNamesUpToThreeProjectsInOrder)
{
    // Ids and names sort differently on purpose: id order would start with Echo. The lower-case
    // "delta" lands among the "2 more" whether or not the sort respects case.
    const QHash<QString, QString> five{{QStringLiteral("1"), QStringLiteral("Echo")},
                                       {QStringLiteral("2"), QStringLiteral("Alpha")},
                                       {QStringLiteral("3"), QStringLiteral("delta")},
                                       {QStringLiteral("4"), QStringLiteral("Charlie")},
                                       {QStringLiteral("5"), QStringLiteral("Bravo")}};
    QList<HeldActivity> held;
    for (int i = 1; i <= 5; ++i) {
        held << HeldActivity{QStringLiteral("h%1").arg(i), QString::number(i), QStringLiteral("signup")};
    }
    // This entry has a project without a name and a kind that adds no count, so it changes neither
    // "5 sign-ups" nor "2 more".
    held << HeldActivity{QStringLiteral("h6"), QStringLiteral("unnamed"), QStringLiteral("post_published")};
    // The first held entry, h1, names the summary, and projectID stays empty because several
    // projects are involved.
    EXPECT_EQ(NotificationPlan::summary(held, five, QStringLiteral("T")),
              (PlannedNotification{QStringLiteral("pelorin.activity.summary.h1"), std::nullopt, QStringLiteral("T"),
                                   QStringLiteral("5 sign-ups · Alpha, Bravo, Charlie and 2 more"),
                                   QStringLiteral("PELORIN_ACTIVITY"), std::nullopt}));
    EXPECT_EQ(NotificationPlan::summary(held.mid(5), five, QStringLiteral("T")).body, QString());
    // Two entries of the same project are enough to set projectID, even when that project has no
    // name.
    EXPECT_EQ(NotificationPlan::summary({held.at(5), held.at(5)}, five, QStringLiteral("T")).projectID,
              QStringLiteral("unnamed"));
    // Empty input still gives a plan, with "none" in place of an event id.
    EXPECT_EQ(NotificationPlan::summary({}, five, QStringLiteral("T")).identifier,
              QStringLiteral("pelorin.activity.summary.none"));
}

TEST(NotificationPlanTest, NotifiableKeepsWatchedUnmutedKnownKindsOfEnabledGroups)
{
    ActivityEvent objective = event(QStringLiteral("g1"), QStringLiteral("p1"), QStringLiteral("goal_conversion"), 1);
    objective.referenceID = QStringLiteral("goal-a");
    // A copy that differs in id and reference shows that a goal conversion passes only when its
    // referenceID equals the project's entry in goals.
    ActivityEvent otherGoal = objective;
    otherGoal.id = QStringLiteral("g2");
    otherGoal.referenceID = QStringLiteral("goal-b");
    const QList<ActivityEvent> events{
        event(QStringLiteral("s1"), QStringLiteral("p1"), QStringLiteral("signup"), 1),
        event(QStringLiteral("s2"), QStringLiteral("p2"), QStringLiteral("signup"), 1),
        event(QStringLiteral("s3"), QStringLiteral("p3"), QStringLiteral("signup"), 1),
        event(QStringLiteral("m1"), QStringLiteral("p1"), QStringLiteral("refund"), 1),
        event(QStringLiteral("x1"), QStringLiteral("p1"), QStringLiteral("post_published"), 1),
        event(QStringLiteral("x2"), QStringLiteral("p1"), QStringLiteral("Signup"), 1),
        objective,
        otherGoal,
    };
    const QMap<QString, QString> goals{{QStringLiteral("p1"), QStringLiteral("goal-a")}};
    const QSet<QString> watched{QStringLiteral("p1"), QStringLiteral("p2")};
    // The third argument lists groups that are switched off, so "money" removes the refund m1. Of
    // the rest, s2 is muted, s3 is not watched, x1 is not a kind that notifies, x2 fails on its
    // capital letter and g2 has the wrong goal.
    const auto kept =
        NotificationPlan::notifiable(events, goals, {QStringLiteral("money")}, watched, {QStringLiteral("p2")});
    QStringList ids;
    for (const ActivityEvent& each : kept) {
        ids << each.id;
    }
    EXPECT_EQ(ids, (QStringList{QStringLiteral("s1"), QStringLiteral("g1")}));
    // An empty watched set means no project at all, not every project.
    EXPECT_TRUE(NotificationPlan::notifiable(events, goals, {}, {}, {}).isEmpty());
}

WorkItem workItem(const QString& id, const QString& projectID)
{
    WorkItem item;
    item.id = id;
    item.projectID = projectID;
    item.title = QStringLiteral("Post ") + id;
    item.entityType = QStringLiteral("Social_Draft");
    item.entityID = QStringLiteral("ent-") + id;
    // Approve comes second here, so an item qualifies wherever the action stands in its list.
    item.availableActions = QList<QString>{QStringLiteral("reject"), QStringLiteral("approve")};
    return item;
}

TEST(NotificationPlanTest, WorkTakesTheFirstEightApprovableItems)
{
    QList<WorkItem> items;
    WorkItem capital = workItem(QStringLiteral("w0"), QStringLiteral("p1"));
    // Unlike activity kinds, action names match regardless of case.
    capital.availableActions = QList<QString>{QStringLiteral("APPROVE")};
    capital.targetChannel = QStringLiteral(" linked_in ");
    items << capital;
    WorkItem noEntity = workItem(QStringLiteral("skip-entity"), QStringLiteral("p1"));
    noEntity.entityID = QString();
    items << noEntity;
    items << workItem(QStringLiteral("skip-muted"), QStringLiteral("muted"));
    for (int i = 1; i <= 9; ++i) {
        items << workItem(QStringLiteral("w%1").arg(i), QStringLiteral("p2"));
    }
    const auto plans = NotificationPlan::work(items, {}, {QStringLiteral("muted")}, names);
    // Ten items qualify, w0 to w9, and the cap of eight ends at w7. The two skipped items do not
    // count towards it; otherwise the last one would be w5.
    ASSERT_EQ(plans.size(), 8);
    EXPECT_EQ(plans.constFirst(), (PlannedNotification{QStringLiteral("pelorin.work.w0"), QStringLiteral("p1"),
                                                       QStringLiteral("Waiting for approval · Shop"),
                                                       QStringLiteral("Post w0 for Linked In"),
                                                       QStringLiteral("PELORIN_WORK"), QStringLiteral("w0")}));
    EXPECT_EQ(plans.constLast().identifier, QStringLiteral("pelorin.work.w7"));
    EXPECT_TRUE(NotificationPlan::work(items, {QStringLiteral("work")}, {}, names).isEmpty());
    EXPECT_EQ(
        NotificationPlan::work({workItem(QStringLiteral("w"), QStringLiteral("px"))}, {}, {}, names).constFirst().title,
        QStringLiteral("Waiting for approval · Pelorin"));
}

NimbraNote note(const QString& id, const QString& type, std::optional<QString> label)
{
    NimbraNote made;
    made.id = id;
    made.projectID = QStringLiteral("p1");
    made.type = type;
    made.title = QStringLiteral("Churn up ") + id;
    // An empty label still creates an action, so n2 tests an action with no text while n3 has no
    // action at all.
    if (label) {
        made.action = NimbraNote::Action{label, std::nullopt};
    }
    return made;
}

TEST(NotificationPlanTest, NotesTakeTheFirstThreeRiskNotesWithAnAction)
{
    const QList<NimbraNote> notes{note(QStringLiteral("n1"), QStringLiteral("Risk"), QStringLiteral("Look")),
                                  note(QStringLiteral("n2"), QStringLiteral("risk"), QStringLiteral("")),
                                  note(QStringLiteral("n3"), QStringLiteral("risk"), std::nullopt),
                                  note(QStringLiteral("n4"), QStringLiteral("risk"), QStringLiteral(" Check ")),
                                  note(QStringLiteral("n5"), QStringLiteral("opportunity"), QStringLiteral("Go")),
                                  note(QStringLiteral("n6"), QStringLiteral("risk"), QStringLiteral("A")),
                                  note(QStringLiteral("n7"), QStringLiteral("risk"), QStringLiteral("B")),
                                  note(QStringLiteral("n8"), QStringLiteral("risk"), QStringLiteral("C"))};
    const auto plans = NotificationPlan::notes(notes, {}, {}, names);
    // The type must match exactly, which drops n1 for its capital letter. n2 and n3 lack a usable
    // label, n5 is no risk, and n8 would be the fourth.
    EXPECT_EQ(identifiers(plans), (QStringList{QStringLiteral("pelorin.note.n4"), QStringLiteral("pelorin.note.n6"),
                                               QStringLiteral("pelorin.note.n7")}));
    // The label is not trimmed: " Check " keeps its spaces, hence the double gaps before and after
    // it in the body.
    EXPECT_EQ(plans.constFirst(),
              (PlannedNotification{QStringLiteral("pelorin.note.n4"), QStringLiteral("p1"),
                                   QStringLiteral("Nimbra · Shop"), QStringLiteral("Churn up n4 ·  Check  →"),
                                   QStringLiteral("PELORIN_ACTIVITY"), std::nullopt}));
    EXPECT_TRUE(NotificationPlan::notes(notes, {QStringLiteral("nimbra")}, {}, names).isEmpty());
    EXPECT_TRUE(NotificationPlan::notes(notes, {}, {QStringLiteral("p1")}, names).isEmpty());
}

} // namespace
