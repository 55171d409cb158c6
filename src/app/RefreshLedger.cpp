/*
 * Numbers the refresh passes and wakes whoever waits for one to end. A caller that needs a fresh
 * result queues a re-run, keeps its number and waits until hasEnded() accepts it.
 */
#include "app/RefreshLedger.h"

#include <algorithm>

namespace pelorin {

void RefreshLedger::moveSession()
{
    ++m_session;
    m_pass.cancel();
    m_followUp.cancel();
    m_rerunQueued = false;
    m_passEnded.notifyAll();
}

RefreshLedger::Pass RefreshLedger::beginPass()
{
    m_rerunQueued = false;
    const quint64 number = ++m_currentPass;
    const TaskSlot::Ticket ticket = m_pass.begin();
    return Pass{m_session, number, ticket.id, ticket.token};
}

void RefreshLedger::endPass(const Pass& pass)
{
    m_pass.finish(pass.id);
    // An older pass that ends late must not lower the mark.
    m_lastEndedPass = std::max(m_lastEndedPass, pass.number);
    m_passEnded.notifyAll();
}

quint64 RefreshLedger::queueRerun()
{
    m_rerunQueued = true;
    // If pass 4 is the latest, the re-run is 5, the number beginPass() hands out next.
    return m_currentPass + 1;
}

void RefreshLedger::dropRerun()
{
    m_rerunQueued = false;
    m_passEnded.notifyAll();
}

void RefreshLedger::stop()
{
    m_refreshLoop.cancel();
    m_followUp.cancel();
    m_pass.cancel();
}

} // namespace pelorin
