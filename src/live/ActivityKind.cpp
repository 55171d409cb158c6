/*
 * Holds the fixed table of activity types and the mapping between notification groups and their
 * stored names. Callers reach an entry through find() and treat its empty optionals as "does not
 * apply": no announcement keeps a type out of the pulse, no subject means it says nothing about a
 * syncing source. A new type needs only a table entry, while a new group needs changes in both
 * allNotificationGroups() and rawName().
 */
#include "live/ActivityKind.h"

namespace pelorin {

const QHash<QString, ActivityKind>& ActivityKind::declared()
{
    using Group = NotificationGroup;
    // Each entry is given by position: label, announcement, subject state, group. A refund, for
    // instance, belongs to the money group but has no announcement, so it is never counted in the
    // pulse.
    static const QHash<QString, ActivityKind> table{
        {QStringLiteral("signup"),
         {QStringLiteral("Sign-up completed"),
          Announcement{QStringLiteral("sign-up"), QStringLiteral("sign-ups"), false}, std::nullopt,
          Group::conversions}},
        {QStringLiteral("goal_conversion"),
         {QStringLiteral("Goal completed"),
          Announcement{QStringLiteral("conversion"), QStringLiteral("conversions"), true}, std::nullopt,
          Group::conversions}},
        {QStringLiteral("payment"),
         {QStringLiteral("Payment"), Announcement{QStringLiteral("payment"), QStringLiteral("payments"), false},
          std::nullopt, Group::money}},
        {QStringLiteral("refund"), {QStringLiteral("Refund"), std::nullopt, std::nullopt, Group::money}},
        {QStringLiteral("payment_failed"),
         {QStringLiteral("Failed payment"), std::nullopt, std::nullopt, Group::money}},
        {QStringLiteral("post_published"),
         {QStringLiteral("Post published"), std::nullopt, std::nullopt, std::nullopt}},
        {QStringLiteral("source_failed"),
         {QStringLiteral("Stopped syncing"), std::nullopt, SubjectState::stopped, Group::sources}},
        {QStringLiteral("source_recovered"),
         {QStringLiteral("Syncing again"), std::nullopt, SubjectState::running, Group::sources}},
    };
    return table;
}

const ActivityKind* ActivityKind::find(const QString& kind)
{
    const auto& table = declared();
    const auto it = table.constFind(kind);
    // The pointer leads into a static table that is never modified, so callers may keep it.
    return it == table.constEnd() ? nullptr : &it.value();
}

const QList<ActivityKind::NotificationGroup>& ActivityKind::allNotificationGroups()
{
    // notificationGroup() searches this list, so a group left out of it could not be found by its
    // name.
    static const QList<NotificationGroup> groups{
        NotificationGroup::conversions, NotificationGroup::money,  NotificationGroup::sources,
        NotificationGroup::work,        NotificationGroup::nimbra, NotificationGroup::server,
    };
    return groups;
}

QString ActivityKind::rawName(NotificationGroup group)
{
    // There is no default case, which lets the compiler warn when a new group has no name here.
    switch (group) {
    case NotificationGroup::conversions:
        return QStringLiteral("conversions");
    case NotificationGroup::money:
        return QStringLiteral("money");
    case NotificationGroup::sources:
        return QStringLiteral("sources");
    case NotificationGroup::work:
        return QStringLiteral("work");
    case NotificationGroup::nimbra:
        return QStringLiteral("nimbra");
    case NotificationGroup::server:
        return QStringLiteral("server");
    }
    // Reaching this is undefined behaviour, so a number cast to the enum must be checked
    // beforehand.
    Q_UNREACHABLE();
}

std::optional<ActivityKind::NotificationGroup> ActivityKind::notificationGroup(const QString& rawName)
{
    // Searching through rawName() keeps the names in one place, so the two directions cannot drift
    // apart.
    for (const auto group : allNotificationGroups()) {
        if (ActivityKind::rawName(group) == rawName) {
            return group;
        }
    }
    return std::nullopt;
}

} // namespace pelorin
