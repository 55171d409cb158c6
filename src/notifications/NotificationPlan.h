#pragma once

#include "live/ActivityEvent.h"
#include "live/NimbraNote.h"
#include "live/WorkItem.h"
#include "notifications/PlannedNotification.h"
#include "shared/ActivityWording.h"
#include "shared/HeldActivity.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

namespace pelorin {

// Pure rules that turn activity, work and notes into the notifications to post. No state, no clock.
namespace NotificationPlan {

// The events that may be notified, in their order: of a watched, unmuted project, of a known
// kind whose notification group is on, and, for goal conversions, of the project's objective goal.
QList<ActivityEvent> notifiable(const QList<ActivityEvent>& events, const QMap<QString, QString>& goalIDs,
                                const QSet<QString>& disabledGroups, const QSet<QString>& watched,
                                const QSet<QString>& muted);
// The notifications for notifiable events, in posting order: one summary for many events, else
// per project (in id order) one summary or one notification per event, newest first.
QList<PlannedNotification> make(const QList<ActivityEvent>& events, const QHash<QString, QString>& projectNames);
// One notification telling held activity as counts, with the names of its projects.
PlannedNotification summary(const QList<HeldActivity>& items, const QHash<QString, QString>& projectNames,
                            const QString& title);
// At most 8 notifications of approvable work items, in their order.
QList<PlannedNotification> work(const QList<WorkItem>& items, const QSet<QString>& disabledGroups,
                                const QSet<QString>& muted, const QHash<QString, QString>& projectNames);
// At most 3 notifications of risk notes that suggest an action, in their order.
QList<PlannedNotification> notes(const QList<NimbraNote>& notes, const QSet<QString>& disabledGroups,
                                 const QSet<QString>& muted, const QHash<QString, QString>& projectNames);

// Events at or above this count are told as one summary.
constexpr int summaryThreshold = 9;
// A project with at least this many events gets one summary of them.
constexpr int projectSummaryThreshold = 4;
constexpr int workLimit = 8;
constexpr int notesLimit = 3;

} // namespace NotificationPlan
} // namespace pelorin
