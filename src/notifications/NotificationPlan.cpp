/*
 * Decides which activity events, work items and notes become notifications, and words them. Events
 * go through notifiable() first and then through make(), which picks between one overall summary,
 * a summary per project and one notification per event. summary() tells held items as counts, and
 * make() uses it for large batches. work() and notes() are separate filters with a cap each. No
 * state is kept between calls, and identifiers are built from the ids of the input, so planning
 * the same input again yields the same identifiers.
 */
#include "notifications/NotificationPlan.h"

#include "client/PelorinDisplayLabel.h"
#include "live/ActivityAnnouncements.h"
#include "live/ActivityKind.h"

#include <QHash>
#include <QStringList>
#include <algorithm>

namespace pelorin {

namespace {

// A project missing from the map is titled "Pelorin", so a title never shows a raw id.
QString projectName(const QHash<QString, QString>& projectNames, const QString& projectID)
{
    return projectNames.value(projectID, QStringLiteral("Pelorin"));
}

// The event's source for its body: the acquisition source, else the channel, trimmed.
std::optional<QString> sourceOf(const ActivityEvent& event)
{
    // A source made only of blanks counts as missing: with acquisition source "  " and channel
    // "email" the result is "email".
    for (const std::optional<QString>& candidate : {event.acquisitionSource, event.channel}) {
        if (candidate) {
            const QString trimmed = candidate->trimmed();
            if (!trimmed.isEmpty()) {
                return trimmed;
            }
        }
    }
    return std::nullopt;
}

} // namespace

QList<ActivityEvent> NotificationPlan::notifiable(const QList<ActivityEvent>& events,
                                                  const QMap<QString, QString>& goalIDs,
                                                  const QSet<QString>& disabledGroups, const QSet<QString>& watched,
                                                  const QSet<QString>& muted)
{
    QList<ActivityEvent> kept;
    for (const ActivityEvent& event : events) {
        // Muting wins over watching: a project in both sets is dropped.
        if (!watched.contains(event.projectID) || muted.contains(event.projectID)) {
            continue;
        }
        const ActivityKind* kind = ActivityKind::find(event.kind);
        // A kind without a group is dropped along with unknown kinds, since there is no group to
        // switch on or off. The set holds groups by their raw names.
        if (kind == nullptr || !kind->group || disabledGroups.contains(ActivityKind::rawName(*kind->group))) {
            continue;
        }
        // Only kinds that announce an objective take this check. The event is passed alone, so an
        // empty answer is about this event and not about its neighbours.
        if (kind->announce && kind->announce->objective &&
            ActivityAnnouncements::announced({event}, goalIDs).isEmpty()) {
            continue;
        }
        kept.append(event);
    }
    return kept;
}

QList<PlannedNotification> NotificationPlan::make(const QList<ActivityEvent>& events,
                                                  const QHash<QString, QString>& projectNames)
{
    // Sorts a copy. The sort is stable, so events with the same time keep their given order; which
    // event comes first matters, because its id goes into the summary identifiers.
    QList<ActivityEvent> newestFirst = events;
    std::stable_sort(newestFirst.begin(), newestFirst.end(),
                     [](const ActivityEvent& a, const ActivityEvent& b) { return a.occurredAt > b.occurredAt; });
    if (newestFirst.isEmpty()) {
        return {};
    }
    // With the threshold at 9, nine events over any number of projects become one notification,
    // while eight go on to the grouping by project.
    if (newestFirst.size() >= summaryThreshold) {
        QList<HeldActivity> items;
        for (const ActivityEvent& event : newestFirst) {
            items.append(HeldActivity::from(event));
        }
        return {summary(items, projectNames, QStringLiteral("While you were away"))};
    }

    // Projects in ascending order of their ids, each group newest first.
    QMap<QString, QList<ActivityEvent>> byProject;
    // Appending in sorted order keeps each group newest first, so constFirst() below is the
    // project's newest event.
    for (const ActivityEvent& event : newestFirst) {
        byProject[event.projectID].append(event);
    }
    QList<PlannedNotification> plans;
    for (auto group = byProject.cbegin(); group != byProject.cend(); ++group) {
        const QString name = projectName(projectNames, group.key());
        // For example, eight events with five in project a and three in b give one summary for a,
        // followed by three single notifications for b.
        if (group->size() >= projectSummaryThreshold) {
            QList<HeldActivity> items;
            for (const ActivityEvent& event : *group) {
                items.append(HeldActivity::from(event));
            }
            // The identifier joins the project with its newest event, so a later batch led by
            // another event does not replace this summary. The title already names the project, so
            // the body holds the counts alone.
            plans.append(PlannedNotification{
                QStringLiteral("pelorin.activity.summary.") + group.key() + QLatin1Char('.') + group->constFirst().id,
                group.key(), name, countsLine(items), PlannedNotification::activityCategory, std::nullopt});
            continue;
        }
        for (const ActivityEvent& event : *group) {
            const ActivityKind* kind = ActivityKind::find(event.kind);
            // The title needs the kind's wording, so an event of an unknown kind gets no
            // notification of its own even when the caller did not filter it out.
            if (kind == nullptr) {
                continue;
            }
            QString body = PopoverModel::title(event, *kind);
            if (const std::optional<QString> source = sourceOf(event)) {
                body += QStringLiteral(" · from ") + pelorinDisplayLabel(*source);
            }
            plans.append(PlannedNotification{QStringLiteral("pelorin.activity.") + event.id, event.projectID, name,
                                             body, PlannedNotification::activityCategory, std::nullopt});
        }
    }
    return plans;
}

PlannedNotification NotificationPlan::summary(const QList<HeldActivity>& items,
                                              const QHash<QString, QString>& projectNames, const QString& title)
{
    // Distinct projects in the order they first appear; their number decides below whether the
    // notification belongs to one project.
    QStringList projectIDs;
    for (const HeldActivity& item : items) {
        if (!projectIDs.contains(item.projectID)) {
            projectIDs.append(item.projectID);
        }
    }
    QStringList names;
    for (const QString& projectID : projectIDs) {
        const auto name = projectNames.constFind(projectID);
        // A project without a known name is left out of the wording but still counts in
        // projectIDs. With two projects and one known name, one name is shown and the notification
        // still belongs to no single project.
        if (name != projectNames.cend()) {
            names.append(*name);
        }
    }
    // Sorted, so the wording does not depend on the order of the items.
    names.sort(Qt::CaseSensitive);

    QString suffix;
    if (!names.isEmpty()) {
        // Five names A to E become " · A, B, C and 2 more"; exactly three are listed without a
        // remainder.
        suffix = QStringLiteral(" · ") + names.mid(0, 3).join(QStringLiteral(", "));
        if (names.size() > 3) {
            suffix += QStringLiteral(" and ") + QString::number(names.size() - 3) + QStringLiteral(" more");
        }
    }
    // Items are expected newest first, as make() passes them, if the identifier is to carry the
    // newest id. An empty list is allowed and ends the identifier in "none".
    return PlannedNotification{QStringLiteral("pelorin.activity.summary.") +
                                   (items.isEmpty() ? QStringLiteral("none") : items.constFirst().id),
                               projectIDs.size() == 1 ? std::optional<QString>(projectIDs.constFirst()) : std::nullopt,
                               title,
                               countsLine(items) + suffix,
                               PlannedNotification::activityCategory,
                               std::nullopt};
}

QList<PlannedNotification> NotificationPlan::work(const QList<WorkItem>& items, const QSet<QString>& disabledGroups,
                                                  const QSet<QString>& muted,
                                                  const QHash<QString, QString>& projectNames)
{
    if (disabledGroups.contains(ActivityKind::rawName(ActivityKind::NotificationGroup::work))) {
        return {};
    }
    QList<PlannedNotification> plans;
    for (const WorkItem& item : items) {
        // The limit counts planned notifications, not items looked at, so skipped items use up no
        // place: of 12 items whose first five are muted, the other seven can still all be told.
        if (plans.size() >= workLimit) {
            break;
        }
        if (muted.contains(item.projectID) || !item.isApprovable()) {
            continue;
        }
        QString body = item.title;
        const QString channel = item.targetChannel.value_or(QString()).trimmed();
        if (!channel.isEmpty()) {
            body += QStringLiteral(" for ") + pelorinDisplayLabel(channel);
        }
        // The item's id is also passed on by itself, so that the Approve button can name the item
        // without taking the identifier apart.
        plans.append(
            PlannedNotification{QStringLiteral("pelorin.work.") + item.id, item.projectID,
                                QStringLiteral("Waiting for approval · ") + projectName(projectNames, item.projectID),
                                body, PlannedNotification::workCategory, item.id});
    }
    return plans;
}

QList<PlannedNotification> NotificationPlan::notes(const QList<NimbraNote>& notes, const QSet<QString>& disabledGroups,
                                                   const QSet<QString>& muted,
                                                   const QHash<QString, QString>& projectNames)
{
    if (disabledGroups.contains(ActivityKind::rawName(ActivityKind::NotificationGroup::nimbra))) {
        return {};
    }
    QList<PlannedNotification> plans;
    for (const NimbraNote& note : notes) {
        if (plans.size() >= notesLimit) {
            break;
        }
        // The order matters: the action and its label are tested before either is dereferenced,
        // here and in the body below.
        if (note.type != QLatin1String("risk") || !note.action || !note.action->label ||
            note.action->label->isEmpty() || muted.contains(note.projectID)) {
            continue;
        }
        plans.append(
            PlannedNotification{QStringLiteral("pelorin.note.") + note.id, note.projectID,
                                QStringLiteral("Nimbra · ") + projectName(projectNames, note.projectID),
                                note.title + QStringLiteral(" · ") + *note.action->label + QStringLiteral(" →"),
                                PlannedNotification::activityCategory, std::nullopt});
    }
    return plans;
}

} // namespace pelorin
