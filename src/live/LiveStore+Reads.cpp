/*
 * Fetches each kind of live data, folds it into the store's members and tells listeners, and
 * carries out actions on work items. `runRead` is the common entry: it picks the read, catches
 * whatever it throws and passes the outcome to `recordOutcome`. The reads are static coroutines
 * holding a QPointer, and they check it after waiting for the service, before they touch the store
 * again. Projects can change during a wait, so answers are filtered against the current list on
 * arrival. Activity, notes and work report new entries through callbacks, but stay silent on their
 * first reading, which merely sets the baseline.
 */
#include "client/PelorinAPIClient.h"
#include "client/PelorinAPIError.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "live/LiveMerge.h"
#include "live/LiveReadScheduler.h"
#include "live/LiveReads.h"
#include "live/LiveStore.h"
#include "live/LiveTrafficRequest.h"
#include "live/LogCategories.h"
#include "live/WorkReads.h"

#include <algorithm>
#include <vector>

// The store's reads: what each kind asks the service for and how the answer lands in the store.
// When they run is the scheduler's business (LiveReadScheduler).

namespace pelorin {

namespace {

// Ends a read whose store went away while it waited for the service.
void checkAlive(const QPointer<LiveStore>& self)
{
    if (!self) {
        throw Cancelled();
    }
}

} // namespace

// Lets no failure of a read escape: it is stored and handed to `recordOutcome`, where a null
// pointer stands for success. If the store is gone by then, the outcome is dropped.
QCoro::Task<void> LiveStore::runRead(QPointer<LiveStore> self, Read read)
{
    std::exception_ptr failure;
    try {
        switch (read) {
        case Read::live:
            co_await readLive(self);
            break;
        case Read::today:
            co_await readToday(self);
            break;
        case Read::activity:
            co_await readActivity(self);
            break;
        case Read::notes:
            co_await readNotes(self);
            break;
        case Read::work:
            co_await readWork(self);
            break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        self->recordOutcome(read, failure);
    }
}

QCoro::Task<void> LiveStore::readLive(QPointer<LiveStore> self)
{
    // A copy, because the member may change while the service is being asked.
    const QList<QString> projectIDs = self->m_projectIDs;
    // Without projects there is nothing to ask; the old figures are cleared so that removed
    // projects do not linger.
    if (projectIDs.isEmpty()) {
        self->assign(self->m_projectLive, ProjectLive(), &LiveStore::projectLiveChanged);
        co_return;
    }
    // Taken once, before the request: the windows asked for, the trimming and the columns checked
    // below all refer to this same moment, however long the answer takes.
    const QDateTime now = self->m_clock.now();
    const LiveTrafficRequest request = LiveTrafficRequest::board(now);
    const LiveTrafficBatchResult answer =
        co_await LiveReads::liveTraffic(self->m_client.get(), projectIDs, request, self->m_lifetime.token());
    checkAlive(self);
    // Projects removed while the answer was on the way are dropped.
    ProjectLive live = answer.results;
    live.removeIf([&](const auto& entry) { return !self->m_projectIDs.contains(entry.key()); });
    self->assign(self->m_projectLive, live, &LiveStore::projectLiveChanged);
    // Overwrites, because a minute read while it was still running has a higher count in a later
    // answer.
    self->recordMinutes(live, now, true);
    // Every project counts here, so a column is missing only when no project has that minute. One
    // project with data is enough to skip the backfill for it.
    const auto columns = self->m_minutes.columns(std::nullopt, now, minuteColumns);
    const bool missing = std::any_of(columns.begin(), columns.end(), [](const auto& column) { return !column; });
    if (missing) {
        co_await backfillMinutes(self, projectIDs, now);
    }
}

// Fills older minutes with one request after another. Each answer is recorded as it arrives, so a
// failure in a later request leaves the earlier minutes in place.
QCoro::Task<void> LiveStore::backfillMinutes(QPointer<LiveStore> self, QList<QString> projectIDs, QDateTime now)
{
    const QList<LiveTrafficRequest> requests = LiveTrafficRequest::backfill(now, backfillThrough);
    for (const auto& request : requests) {
        const LiveTrafficBatchResult answer =
            co_await LiveReads::liveTraffic(self->m_client.get(), projectIDs, request, self->m_lifetime.token());
        checkAlive(self);
        // Only projects that are still current when the answer arrives: a removed one stays forgotten.
        ProjectLive results = answer.results;
        results.removeIf([&](const auto& entry) {
            return !projectIDs.contains(entry.key()) || !self->m_projectIDs.contains(entry.key());
        });
        // Does not overwrite: the live read has just stored newer figures for some of these
        // minutes.
        self->recordMinutes(results, now, false);
    }
}

QCoro::Task<void> LiveStore::readToday(QPointer<LiveStore> self)
{
    PortfolioToday today = co_await LiveReads::portfolioToday(self->m_client.get(), LiveReads::systemTimeZoneID(),
                                                              self->m_lifetime.token());
    // Checked before the assignment, so a store that went away during the request is not touched.
    checkAlive(self);
    self->assign(self->m_today, std::optional<PortfolioToday>(std::move(today)), &LiveStore::todayChanged);
}

// Reads pages from the stored cursor and merges them in one go. The inner loop walks the pages;
// the outer loop exists for one case, a restored cursor the service rejects, after which the read
// begins again without a cursor.
QCoro::Task<void> LiveStore::readActivity(QPointer<LiveStore> self)
{
    for (;;) {
        // Noted before the first page, because that page may set the cursor. A read that began
        // without one takes a single page and reports nothing: its events are the existing
        // history, not news.
        const bool startedWithCursor = self->m_activityCursor.has_value();
        QList<ActivityEvent> collected;
        int followUps = 0;
        bool restart = false;
        try {
            std::optional<QString> after = self->m_activityCursor;
            for (;;) {
                ActivityFeedPage page = co_await LiveReads::activity(self->m_client.get(), after, activityPageSize,
                                                                     self->m_lifetime.token());
                checkAlive(self);
                // The service has answered, so the cursor is accepted and a later error 400 no
                // longer counts against it.
                self->m_resumedCursor = false;
                collected.append(page.events);
                // A page without a cursor leaves the stored one as it is, so the position is not
                // lost.
                if (page.cursor && !page.cursor->isEmpty()) {
                    self->m_activityCursor = page.cursor;
                    // Called through a copy, since the callback may replace the member or drop the
                    // store; the check afterwards covers the second case.
                    if (auto report = self->onActivityCursor) {
                        report(*page.cursor);
                        checkAlive(self);
                    }
                }
                // With a follow-up limit of 4, a read that started with a cursor would take at
                // most 5 pages. What is left waits for the next read, which goes on from the
                // stored cursor.
                if (!page.hasMore || !startedWithCursor || followUps >= activityFollowUpPages) {
                    break;
                }
                ++followUps;
                after = self->m_activityCursor;
            }
        } catch (const PelorinAPIError& error) {
            // Only the first page read from a restored cursor can drop it: the service no longer knows it.
            const bool rejectedCursor = error.kind() == PelorinAPIError::Kind::server && error.status() == 400;
            if (self && rejectedCursor && self->m_resumedCursor) {
                // Clearing the flag keeps this from looping: if the service answers 400 again, the
                // error goes to the caller.
                self->m_resumedCursor = false;
                self->m_activityCursor.reset();
                restart = true;
            } else {
                // The stored cursor has already moved past the pages read: keep their events.
                if (self && !collected.isEmpty()) {
                    self->mergeActivity(collected, startedWithCursor);
                }
                throw;
            }
        } catch (const Cancelled&) {
            throw;
        } catch (...) {
            if (self && !collected.isEmpty()) {
                self->mergeActivity(collected, startedWithCursor);
            }
            throw;
        }
        // Nothing collected is lost here: the flag is cleared by the first page, so a rejected
        // cursor means no page had arrived.
        if (restart) {
            continue;
        }
        self->mergeActivity(collected, startedWithCursor);
        co_return;
    }
}

void LiveStore::mergeActivity(const QList<ActivityEvent>& collected, bool report)
{
    LiveMerge::Activity merged = LiveMerge::activity(m_activity, collected, activityLimit);
    // Overlapping pages may bring only known events; then neither the signal nor the callback is
    // triggered.
    if (merged.fresh.isEmpty()) {
        return;
    }
    assign(m_activity, std::move(merged.events), &LiveStore::activityChanged);
    // Comes after the assignment, so a listener that looks at the store finds the new events
    // already merged.
    if (report) {
        if (auto callback = onNewActivity) {
            callback(merged.fresh);
        }
    }
}

QCoro::Task<void> LiveStore::readNotes(QPointer<LiveStore> self)
{
    // The projects as they were when the read started. The merge compares them with the list at
    // arrival, so a project added in between waits for the next read.
    const QSet<QString> current(self->m_projectIDs.cbegin(), self->m_projectIDs.cend());
    QList<NimbraNote> answer = co_await LiveReads::nimbraNotes(self->m_client.get(), self->m_lifetime.token());
    checkAlive(self);
    LiveMerge::Notes merged = LiveMerge::notes(self->m_notes, answer, current, self->m_projectIDs);
    const QList<NimbraNote> fresh = merged.fresh;
    self->assign(self->m_notes, std::move(merged.notes), &LiveStore::notesChanged);
    // Read before the flag is set in the next line: the first successful answer is stored without
    // a report, even if it is full of notes.
    const bool report = self->m_notesBaselineRead && !fresh.isEmpty();
    self->m_notesBaselineRead = true;
    if (report) {
        if (auto callback = self->onNewNotes) {
            callback(fresh);
        }
    }
}

namespace {

// Collects what the per-project tasks bring back. They share ownership of it, so it stays valid
// for as long as one of them is still running.
struct WorkGathering
{
    QList<WorkItem> items;
    int failed = 0;
};

// One project's queue; a failure only counts, its error is dropped.
QCoro::Task<void> gatherWork(QPointer<PelorinAPIClient> client, QString projectID, int limit, CancelToken token,
                             std::shared_ptr<WorkGathering> gathering)
{
    // Catches everything, so awaiting one of these tasks does not throw and one failing project
    // does not cut short the wait for the others.
    try {
        QList<WorkItem> items = co_await WorkReads::activeWork(client, projectID, limit, token);
        gathering->items.append(items);
    } catch (...) {
        ++gathering->failed;
    }
}

} // namespace

QCoro::Task<void> LiveStore::readWork(QPointer<LiveStore> self)
{
    const QList<QString> projectIDs = self->m_projectIDs;
    auto gathering = std::make_shared<WorkGathering>();
    // All projects at once; each child appends as it finishes, so the gathered order is the finishing order.
    std::vector<QCoro::Task<void>> children;
    children.reserve(static_cast<std::size_t>(projectIDs.size()));
    for (const auto& id : projectIDs) {
        children.push_back(gatherWork(self->m_client.get(), id, workPageSize, self->m_lifetime.token(), gathering));
    }
    // The tasks have already started, so awaiting them in turn takes about as long as the slowest
    // one, not the sum of all.
    for (auto& child : children) {
        co_await child;
    }
    checkAlive(self);
    // Throws only if every project failed, which leaves the held work as it was. If 2 of 3 fail,
    // the third project's items become the whole list until a later read. With no projects, the
    // empty list is stored.
    if (!projectIDs.isEmpty() && gathering->failed == projectIDs.size()) {
        throw PelorinAPIError(PelorinAPIError::Kind::invalidResponse);
    }
    LiveMerge::Work merged = LiveMerge::work(gathering->items, self->m_projectIDs, self->m_seenWork);
    // Done after the merge, which would otherwise find nothing new. Items of the first reading are
    // entered too, so later reads do not announce them.
    for (const auto& item : std::as_const(merged.items)) {
        self->m_seenWork.insert(item.id);
    }
    const QList<WorkItem> fresh = merged.fresh;
    self->assign(self->m_work, std::move(merged.items), &LiveStore::workChanged);
    // As with the notes, the first successful reading sets the baseline and is not reported.
    const bool report = self->m_workBaselineRead && !fresh.isEmpty();
    self->m_workBaselineRead = true;
    if (report) {
        if (auto callback = self->onNewWork) {
            callback(fresh);
        }
    }
}

// --- work actions ----------------------------------------------------------------------------------

QCoro::Task<void> LiveStore::perform(WorkAction action, WorkItem item)
{
    // Hands over to a static coroutine with a QPointer, so the wait does not depend on a bare
    // `this`.
    return performAction(this, action, std::move(item));
}

QCoro::Task<void> LiveStore::performAction(QPointer<LiveStore> self, WorkAction action, WorkItem item)
{
    // One action per item at a time: a second one for the same id ends at once, without an error
    // and without reaching the service.
    if (!self || self->m_workActions.contains(item.id)) {
        co_return;
    }
    const QString id = item.id;
    self->m_workActions.insert(id, action);
    Q_EMIT self->workActionsChanged();
    try {
        co_await WorkReads::act(self->m_client.get(), action, item, self->m_lifetime.token());
    } catch (...) {
        if (self) {
            // The mark goes away on failure too, otherwise the item would refuse further actions.
            self->m_workActions.remove(id);
            Q_EMIT self->workActionsChanged();
            self->noteActionFailure(action, std::current_exception());
        }
        // Passed on after the clean-up, so the one who asked learns of the failure as well.
        throw;
    }
    if (!self) {
        co_return;
    }
    // A success ends the run of failures, so the same message is logged again if it returns later.
    self->m_loggedActionFailure.clear();
    // Removed right away rather than when the next read arrives. Its id stays in `m_seenWork`, so
    // a read that still brings the item does not announce it as new.
    self->m_work.removeIf([&](const WorkItem& held) { return held.id == id; });
    Q_EMIT self->workChanged();
    self->m_scheduler->request(Read::work, true);
    // Unmarked after the item has left the list, so listeners do not see it for a moment as idle
    // and ready for another action.
    self->m_workActions.remove(id);
    Q_EMIT self->workActionsChanged();
}

void LiveStore::noteActionFailure(WorkAction action, const std::exception_ptr& failure)
{
    // A cancelled action is no failure and leaves the remembered line untouched.
    if (isCancellation(failure)) {
        return;
    }
    // Whoever asked (the popover, a notification) shows the failure; the log says it once while it lasts.
    const QString line = QStringLiteral("a work item's %1 failed: %2")
                             .arg(rawValue(action), loggedFailure(failure, m_client ? m_client->host() : QString()));
    // Compares the whole text: three equal failures in a row give one log line, while another
    // action or another error is logged again.
    if (line != m_loggedActionFailure) {
        qCWarning(lcLive, "%s", qUtf8Printable(line));
        m_loggedActionFailure = line;
    }
}

} // namespace pelorin
