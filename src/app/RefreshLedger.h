#pragma once

#include "core/CancelToken.h"
#include "core/TaskSlot.h"
#include "core/WaitList.h"

#include <QtGlobal>

namespace pelorin {

// The app model's record of its refreshes: the session every pass runs for, the passes started and
// ended with one queued re-run, and the slots of the refresh loop and the projection follow-up. The
// model runs the passes (they read the service and publish what they find); this only keeps count.
// Main thread only.
class RefreshLedger
{
public:
    // One pass: the session it runs for, its number, and its ticket in the pass slot.
    struct Pass
    {
        quint64 session = 0;
        quint64 number = 0;
        quint64 id = 0;
        CancelToken token;
    };

    RefreshLedger() = default;
    RefreshLedger(const RefreshLedger&) = delete;
    RefreshLedger& operator=(const RefreshLedger&) = delete;

    // --- sessions --------------------------------------------------------------------------------------
    // Every pass, follow-up and binding runs for one session and ends without writing anything once
    // the session moved (sign-out, another token, another base URL).
    quint64 currentSession() const { return m_session; }
    bool isCurrent(quint64 session) const { return m_session == session; }
    // Cancels the running pass and its follow-up, drops a queued re-run and wakes whoever waits for
    // a pass's end.
    void moveSession();

    // --- passes and the queued re-run --------------------------------------------------------------------
    // Starts the next pass of the current session; a queued re-run is the one starting.
    Pass beginPass();
    // The pass has ended: wakes whoever waits for a pass's end.
    void endPass(const Pass& pass);
    // The pass is the last one started, in the current session.
    bool isLatest(const Pass& pass) const { return isCurrent(pass.session) && m_currentPass == pass.number; }
    // Queues one re-run after the running pass; gives its number, for hasEnded().
    quint64 queueRerun();
    bool isRerunQueued() const { return m_rerunQueued; }
    // A re-run that cannot run (signed out meanwhile) is dropped, and its waiters resume.
    void dropRerun();
    // Whether pass `number`, or a later one, has ended.
    bool hasEnded(quint64 number) const { return m_lastEndedPass >= number; }
    // Resumes at the next pass's end (or a session move, or a dropped re-run); throws Cancelled when
    // the ledger goes away first. Bind it to a named local before awaiting it.
    WaitList::Awaiter waitForPassEnd() { return m_passEnded.wait(); }

    // --- the refresh loop and the projection follow-up -----------------------------------------------------
    // Each begin cancels the running task of its kind and hands out the ticket of the next.
    TaskSlot::Ticket beginRefreshLoop() { return m_refreshLoop.begin(); }
    void finishRefreshLoop(quint64 id) { m_refreshLoop.finish(id); }
    void cancelRefreshLoop() { m_refreshLoop.cancel(); }
    bool isRefreshLoopRunning() const { return m_refreshLoop.isRunning(); }
    TaskSlot::Ticket beginFollowUp() { return m_followUp.begin(); }
    void finishFollowUp(quint64 id) { m_followUp.finish(id); }
    void cancelFollowUp() { m_followUp.cancel(); }
    bool isFollowUpRunning() const { return m_followUp.isRunning(); }
    // Cancels the loop, the follow-up and the running pass: the model goes away.
    void stop();

private:
    quint64 m_session = 1;
    TaskSlot m_pass;
    quint64 m_currentPass = 0;
    quint64 m_lastEndedPass = 0;
    bool m_rerunQueued = false;
    WaitList m_passEnded;

    TaskSlot m_refreshLoop;
    TaskSlot m_followUp;
};

} // namespace pelorin
