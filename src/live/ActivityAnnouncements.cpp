/*
 * Turns batches of activity events into what the user is told, by looking up each event's kind in
 * the ActivityKind table. The functions keep no state between calls, and kinds that the table
 * lacks are skipped throughout. The goal test is made in announced() alone: pulseText() counts a
 * goal conversion whatever its goal, so filter the events first.
 */
#include "live/ActivityAnnouncements.h"

#include "live/ActivityKind.h"

#include <algorithm>

namespace pelorin {

QList<ActivityEvent> ActivityAnnouncements::announced(const QList<ActivityEvent>& events,
                                                      const QMap<QString, QString>& goalIDs)
{
    QList<ActivityEvent> kept;
    for (const auto& event : events) {
        const ActivityKind* kind = ActivityKind::find(event.kind);
        if (!kind || !kind->announce) {
            continue;
        }
        // A conversion without a reference, or in a project that has no entry in the goal map, is
        // left out.
        if (kind->announce->objective) {
            if (!event.referenceID || event.referenceID->isEmpty()) {
                continue;
            }
            const auto goal = goalIDs.constFind(event.projectID);
            if (goal == goalIDs.constEnd() || goal.value() != *event.referenceID) {
                continue;
            }
        }
        kept.append(event);
    }
    return kept;
}

// One payment gives "+1 payment", two give "+2 payments", and a payment with a sign-up gives "+2
// new".
std::optional<QString> ActivityAnnouncements::pulseText(const QList<ActivityEvent>& events)
{
    QList<ActivityKind::Announcement> announcements;
    for (const auto& event : events) {
        const ActivityKind* kind = ActivityKind::find(event.kind);
        if (kind && kind->announce) {
            announcements.append(*kind->announce);
        }
    }
    if (announcements.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype count = announcements.size();
    const QString prefix = QLatin1Char('+') + QString::number(count) + QLatin1Char(' ');
    const auto& first = announcements.first();
    // Whole announcements are compared, not kinds, so kinds declared with equal announcements
    // would be counted together.
    const bool allAlike = std::all_of(announcements.cbegin(), announcements.cend(),
                                      [&first](const ActivityKind::Announcement& a) { return a == first; });
    if (!allAlike) {
        return prefix + QStringLiteral("new");
    }
    return prefix + (count == 1 ? first.noun : first.plural);
}

QList<ActivityAnnouncements::SourceKey> ActivityAnnouncements::stoppedSources(const QList<ActivityEvent>& events)
{
    struct Latest
    {
        qint64 occurredAt;
        ActivityKind::SubjectState state;
    };
    // Holds the newest state per source, whatever order the events come in: a failure at 200
    // followed in the list by a recovery at 100 leaves the source stopped.
    QHash<SourceKey, Latest> latest;
    for (const auto& event : events) {
        const ActivityKind* kind = ActivityKind::find(event.kind);
        if (!kind || !kind->subject) {
            continue;
        }
        // Trimming makes " ads " and "ads" one source; events without a provider share one key per
        // project.
        const SourceKey key{event.projectID, event.provider.value_or(QString()).trimmed()};
        const auto found = latest.constFind(key);
        // On equal times the event met first stays.
        if (found != latest.constEnd() && found->occurredAt >= event.occurredAt) {
            continue;
        }
        latest.insert(key, Latest{event.occurredAt, *kind->subject});
    }

    QList<SourceKey> stopped;
    for (auto it = latest.constBegin(); it != latest.constEnd(); ++it) {
        if (it->state == ActivityKind::SubjectState::stopped) {
            stopped.append(it.key());
        }
    }
    // QHash iterates in no fixed order, so sorting is what makes the result repeatable.
    std::sort(stopped.begin(), stopped.end(), [](const SourceKey& a, const SourceKey& b) {
        if (a.projectID != b.projectID) {
            return a.projectID < b.projectID;
        }
        return a.source < b.source;
    });
    return stopped;
}

} // namespace pelorin
