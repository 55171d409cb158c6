/*
 * Checks the table of activity kinds and the pure functions that work on lists of events: which
 * events are announced, how a batch is summed up in a short text, and which sources count as
 * stopped. Nothing here needs an event loop or a server; events are built by a helper and the
 * results compared by value. The table decides much of the rest, as a kind it does not declare is
 * neither announced nor able to change a source's state.
 */
#include "live/ActivityAnnouncements.h"

#include "live/ActivityKind.h"

#include <gtest/gtest.h>

using namespace pelorin;

namespace {

// Fills in only what a test cares about. The id joins kind and time, so "payment" at 0 gives
// "payment0"; two events of the same kind and time share an id.
ActivityEvent event(const QString& kind, const QString& projectID = QStringLiteral("p1"), qint64 occurredAt = 0,
                    std::optional<QString> provider = std::nullopt, std::optional<QString> referenceID = std::nullopt)
{
    ActivityEvent e;
    e.id = kind + QString::number(occurredAt);
    e.projectID = projectID;
    e.kind = kind;
    e.occurredAt = occurredAt;
    e.provider = std::move(provider);
    e.referenceID = std::move(referenceID);
    return e;
}

QString pulse(const QStringList& kinds)
{
    QList<ActivityEvent> events;
    for (const auto& kind : kinds) {
        events.append(event(kind));
    }
    return ActivityAnnouncements::pulseText(events).value_or(QStringLiteral("<none>"));
}

using Key = ActivityAnnouncements::SourceKey;

} // namespace

TEST(ActivityKind, DeclaredTable)
{
    using Group = ActivityKind::NotificationGroup;
    using State = ActivityKind::SubjectState;
    const auto& table = ActivityKind::declared();
    // Adding or removing a kind must be matched here.
    EXPECT_EQ(table.size(), 8);
    EXPECT_EQ(
        table.value(QStringLiteral("goal_conversion")),
        (ActivityKind{QStringLiteral("Goal completed"),
                      ActivityKind::Announcement{QStringLiteral("conversion"), QStringLiteral("conversions"), true},
                      std::nullopt, Group::conversions}));
    EXPECT_EQ(table.value(QStringLiteral("payment_failed")),
              (ActivityKind{QStringLiteral("Failed payment"), std::nullopt, std::nullopt, Group::money}));
    EXPECT_EQ(table.value(QStringLiteral("post_published")).group, std::nullopt);
    EXPECT_EQ(table.value(QStringLiteral("source_failed")).subject, State::stopped);
    EXPECT_EQ(table.value(QStringLiteral("source_recovered")).label, QStringLiteral("Syncing again"));
    // The lookup is exact about case, and a miss gives a null pointer. That is why the next lookup
    // is asserted before its label is read.
    EXPECT_EQ(ActivityKind::find(QStringLiteral("Signup")), nullptr);
    ASSERT_NE(ActivityKind::find(QStringLiteral("signup")), nullptr);
    EXPECT_EQ(ActivityKind::find(QStringLiteral("signup"))->label, QStringLiteral("Sign-up completed"));
}

TEST(ActivityKind, NotificationGroupRawNames)
{
    QStringList names;
    // Each name must lead back to its own group, so two groups sharing a name would fail. The list
    // below also fixes the order of the groups.
    for (const auto group : ActivityKind::allNotificationGroups()) {
        names.append(ActivityKind::rawName(group));
        EXPECT_EQ(ActivityKind::notificationGroup(ActivityKind::rawName(group)), group);
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("conversions"), QStringLiteral("money"), QStringLiteral("sources"),
                                  QStringLiteral("work"), QStringLiteral("nimbra"), QStringLiteral("server")}));
    EXPECT_EQ(ActivityKind::notificationGroup(QStringLiteral("money")), ActivityKind::NotificationGroup::money);
    // Names are matched exactly: no change of case, no trimming, and the empty string is no group.
    EXPECT_EQ(ActivityKind::notificationGroup(QStringLiteral("Money")), std::nullopt);
    EXPECT_EQ(ActivityKind::notificationGroup(QStringLiteral("money ")), std::nullopt);
    EXPECT_EQ(ActivityKind::notificationGroup(QString()), std::nullopt);
}

// A goal conversion is announced only if its reference equals the goal stored for its own project.
// Sign-ups and payments need no goal, and refunds and published posts are not announced at all.
TEST(ActivityAnnouncements, GoalConversionsOnlyForTheProjectsGoal)
{
    const QMap<QString, QString> goals{{QStringLiteral("p1"), QStringLiteral("g1")}};
    struct Case
    {
        const char* name;
        ActivityEvent event;
        QMap<QString, QString> goals;
        bool announced;
    };
    // The row with two empty strings matters most: reference and goal are equal there, yet an
    // empty id must not count as a match. In the row for p2 the reference names a real goal, but
    // of another project.
    const QList<Case> cases{
        {"the project's goal",
         event(QStringLiteral("goal_conversion"), QStringLiteral("p1"), 0, {}, QStringLiteral("g1")), goals, true},
        {"another goal", event(QStringLiteral("goal_conversion"), QStringLiteral("p1"), 0, {}, QStringLiteral("g2")),
         goals, false},
        {"project without goal",
         event(QStringLiteral("goal_conversion"), QStringLiteral("p2"), 0, {}, QStringLiteral("g1")), goals, false},
        {"empty goal map",
         event(QStringLiteral("goal_conversion"), QStringLiteral("p1"), 0, {}, QStringLiteral("g1")),
         {},
         false},
        {"no reference", event(QStringLiteral("goal_conversion")), goals, false},
        {"empty reference against an empty goal id",
         event(QStringLiteral("goal_conversion"), QStringLiteral("p1"), 0, {}, QString()),
         {{QStringLiteral("p1"), QString()}},
         false},
        {"sign-up whatever its reference",
         event(QStringLiteral("signup"), QStringLiteral("p2"), 0, {}, QStringLiteral("x")),
         {},
         true},
        {"payment", event(QStringLiteral("payment")), {}, true},
        {"refund", event(QStringLiteral("refund")), goals, false},
        {"post published", event(QStringLiteral("post_published")), goals, false},
        {"type outside the table", event(QStringLiteral("Signup")), goals, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case passes a single event, so the size is 1 or 0.
        EXPECT_EQ(ActivityAnnouncements::announced({c.event}, c.goals).size(), c.announced ? 1 : 0);
    }

    // The filter keeps the order of the events: the refund in the middle falls out, and entries 0
    // and 2 become 0 and 1. With no goals given, the payment and the sign-up still pass.
    const QList<ActivityEvent> mixed{event(QStringLiteral("payment"), QStringLiteral("a")),
                                     event(QStringLiteral("refund")),
                                     event(QStringLiteral("signup"), QStringLiteral("b"))};
    const auto kept = ActivityAnnouncements::announced(mixed, {});
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0], mixed[0]);
    EXPECT_EQ(kept[1], mixed[2]);
}

TEST(ActivityAnnouncements, PulseText)
{
    // One event takes the singular and several of one kind the plural. Different kinds have no
    // common noun, so a sign-up and a payment become "+2 new".
    EXPECT_EQ(pulse({QStringLiteral("signup")}), QStringLiteral("+1 sign-up"));
    EXPECT_EQ(pulse({QStringLiteral("signup"), QStringLiteral("signup")}), QStringLiteral("+2 sign-ups"));
    EXPECT_EQ(pulse({QStringLiteral("signup"), QStringLiteral("payment")}), QStringLiteral("+2 new"));
    EXPECT_EQ(pulse({QStringLiteral("goal_conversion")}), QStringLiteral("+1 conversion"));
    // Only events with an announcement are counted.
    EXPECT_EQ(pulse({QStringLiteral("payment"), QStringLiteral("refund"), QStringLiteral("payment"),
                     QStringLiteral("unknown")}),
              QStringLiteral("+2 payments"));
    // Known kinds without an announcement give no text, just like an empty list, and not "+0".
    EXPECT_EQ(pulse({QStringLiteral("refund"), QStringLiteral("post_published"), QStringLiteral("source_failed")}),
              QStringLiteral("<none>"));
    EXPECT_EQ(pulse({}), QStringLiteral("<none>"));
}

// For each pair of project and source the event with the latest time decides, wherever it stands
// in the list. At equal times the one listed first wins, so the two tie rows hold the same events
// and give opposite results.
TEST(ActivityAnnouncements, LatestStatePerSourceDecides)
{
    const QString failed = QStringLiteral("source_failed");
    const QString recovered = QStringLiteral("source_recovered");
    const QString stripe = QStringLiteral("stripe");
    // A source is identified by project and provider together, so the same provider in another
    // project is a separate source.
    const Key p1Stripe{QStringLiteral("p1"), stripe};
    struct Case
    {
        const char* name;
        QList<ActivityEvent> events;
        QList<Key> stopped;
    };
    // Providers are trimmed before they are compared, so " stripe\n" and "stripe" are one source,
    // and a missing provider falls together with a blank one. Case still counts: "Zeta" and "zeta"
    // stay two sources, and the capital sorts before "alpha" because Z has the lower character
    // code. In the row with a type outside the table, neither the later misspelled recovery nor
    // the payment undoes the failure at 10.
    const QList<Case> cases{
        {"recovered later",
         {event(failed, QStringLiteral("p1"), 10, stripe), event(recovered, QStringLiteral("p1"), 15, stripe)},
         {}},
        {"recovered later, listed first",
         {event(recovered, QStringLiteral("p1"), 15, stripe), event(failed, QStringLiteral("p1"), 10, stripe)},
         {}},
        {"failed later",
         {event(recovered, QStringLiteral("p1"), 10, stripe), event(failed, QStringLiteral("p1"), 15, stripe)},
         {p1Stripe}},
        {"failed later, listed first",
         {event(failed, QStringLiteral("p1"), 15, stripe), event(recovered, QStringLiteral("p1"), 10, stripe)},
         {p1Stripe}},
        {"tie: failure listed first",
         {event(failed, QStringLiteral("p1"), 10, stripe), event(recovered, QStringLiteral("p1"), 10, stripe)},
         {p1Stripe}},
        {"tie: recovery listed first",
         {event(recovered, QStringLiteral("p1"), 10, stripe), event(failed, QStringLiteral("p1"), 10, stripe)},
         {}},
        {"providers differing in blanks are one source",
         {event(failed, QStringLiteral("p1"), 10, QStringLiteral(" stripe\n")),
          event(recovered, QStringLiteral("p1"), 11, stripe)},
         {}},
        {"absent and blank providers are the empty source",
         {event(failed, QStringLiteral("p1"), 10), event(failed, QStringLiteral("p1"), 11, QStringLiteral("  "))},
         {Key{QStringLiteral("p1"), QString()}}},
        {"a type outside the table says nothing",
         {event(failed, QStringLiteral("p1"), 10, stripe),
          event(QStringLiteral("Source_Recovered"), QStringLiteral("p1"), 20, stripe),
          event(QStringLiteral("payment"), QStringLiteral("p1"), 30, stripe)},
         {p1Stripe}},
        {"sorted by project, then source",
         {event(failed, QStringLiteral("p2"), 1, QStringLiteral("a")),
          event(failed, QStringLiteral("p1"), 1, QStringLiteral("zeta")),
          event(failed, QStringLiteral("p1"), 1, QStringLiteral("alpha")),
          event(failed, QStringLiteral("p1"), 1, QStringLiteral("Zeta"))},
         {Key{QStringLiteral("p1"), QStringLiteral("Zeta")}, Key{QStringLiteral("p1"), QStringLiteral("alpha")},
          Key{QStringLiteral("p1"), QStringLiteral("zeta")}, Key{QStringLiteral("p2"), QStringLiteral("a")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lists are compared in order, so the sorting is checked as well as the content.
        EXPECT_EQ(ActivityAnnouncements::stoppedSources(c.events), c.stopped);
    }
}
