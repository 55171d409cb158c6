#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace pelorin {

// What the app knows of one activity type: its label, how new events are counted in the pulse,
// whether it reports a syncing source as stopped or running, and its notification group.
struct ActivityKind
{
    struct Announcement
    {
        // Singular and plural as used in the pulse ("+1 sign-up", "+3 sign-ups").
        QString noun;
        QString plural;
        // The event counts only when it concerns the goal that is its project's objective.
        bool objective = false;

        bool operator==(const Announcement&) const = default;
    };

    enum class SubjectState
    {
        stopped,
        running,
    };

    // Groups that notifications can be switched off by; the raw names are what settings store.
    enum class NotificationGroup
    {
        conversions,
        money,
        sources,
        work,
        nimbra,
        server,
    };

    QString label;
    std::optional<Announcement> announce;
    std::optional<SubjectState> subject;
    std::optional<NotificationGroup> group;

    bool operator==(const ActivityKind&) const = default;

    // The table of known activity types, keyed by the event's `kind` text (exact case).
    static const QHash<QString, ActivityKind>& declared();
    // The entry of an activity type, or null when the type is not in the table.
    static const ActivityKind* find(const QString& kind);

    // Every notification group, in the order the settings list them.
    static const QList<NotificationGroup>& allNotificationGroups();
    static QString rawName(NotificationGroup group);
    // The group of a raw name, matched exactly (case included); nothing for any other text.
    static std::optional<NotificationGroup> notificationGroup(const QString& rawName);
};

} // namespace pelorin
