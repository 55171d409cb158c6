#pragma once

#include "live/ActivityEvent.h"
#include "live/NimbraNote.h"
#include "live/WorkItem.h"

#include <QList>
#include <QSet>
#include <QString>

// How the live store folds a read's answer into what it holds: activity, the assistant's notes and
// the work waiting for approval. Pure functions; the store assigns and announces the results.
namespace pelorin::LiveMerge {

struct Activity
{
    // Everything held, newest first (stable), at most the limit.
    QList<ActivityEvent> events;
    // The collected events that were not held before, newest first; empty when nothing changed.
    QList<ActivityEvent> fresh;
};

// Folds the events of one activity read (possibly several pages, possibly overlapping) into
// `held`. An event whose id is held, or that an earlier page already carried, is dropped.
Activity activity(const QList<ActivityEvent>& held, const QList<ActivityEvent>& collected, int limit);

struct Notes
{
    // The answer's notes that are kept, newest anchor first (stable).
    QList<NimbraNote> notes;
    // Those whose id was not in the previous list, in the same order.
    QList<NimbraNote> fresh;
};

// The notes of one answer that belong to projects current both when the read started and now (a
// project that left while the answer was on the way stays forgotten).
Notes notes(const QList<NimbraNote>& previous, const QList<NimbraNote>& answer, const QSet<QString>& projectsAtStart,
            const QList<QString>& projectsNow);

struct Work
{
    // The approvable items of current projects, oldest creation first (stable; no creation time
    // sorts first).
    QList<WorkItem> items;
    // Those whose id is not in `seen`, in the same order, each id once.
    QList<WorkItem> fresh;
};

// The items gathered from every project's queue (in any order). `seen` holds every id ever shown.
Work work(const QList<WorkItem>& gathered, const QList<QString>& projectsNow, const QSet<QString>& seen);

} // namespace pelorin::LiveMerge
