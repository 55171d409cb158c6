#pragma once

#include "live/ActivityEvent.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace pelorin {

// The rules on new activity: which events are announced, how the menu-bar pulse words them, and
// which syncing sources are stopped now.
class ActivityAnnouncements
{
public:
    ActivityAnnouncements() = delete;

    // A syncing source of one project: the event's provider trimmed, the empty text when it has none.
    struct SourceKey
    {
        QString projectID;
        QString source;

        bool operator==(const SourceKey&) const = default;
    };

    // The events to announce, in the given order. A goal conversion counts only when its reference
    // is the goal that is its project's objective (`goalIDs`: project id → goal id).
    static QList<ActivityEvent> announced(const QList<ActivityEvent>& events, const QMap<QString, QString>& goalIDs);

    // "+2 sign-ups" when every announced event is of one kind, "+3 new" otherwise; nothing when none
    // of the events is announced.
    static std::optional<QString> pulseText(const QList<ActivityEvent>& events);

    // The sources whose latest reported state is stopped, sorted by project id and then source.
    static QList<SourceKey> stoppedSources(const QList<ActivityEvent>& events);
};

inline size_t qHash(const ActivityAnnouncements::SourceKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.projectID, key.source);
}

} // namespace pelorin
