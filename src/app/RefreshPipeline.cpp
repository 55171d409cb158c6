/*
 * Keeps count of refresh passes and holds the records a dashboard snapshot is assembled from.
 * beginPass gives a pass its number and cancel token; endPass notes the highest number ended and
 * wakes the waiters. takeRead replaces the project list and portfolio, takeLiveData lays one
 * project's live figures beside them, and assembleSnapshot merges the two.
 */
#include "app/RefreshPipeline.h"

#include "app/ReleaseOffMainThread.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace pelorin {

void RefreshPipeline::moveSession()
{
    ++m_session;
    m_pass.cancel();
    m_followUp.cancel();
    m_rerunQueued = false;
    m_passEnded.notifyAll();
}

RefreshPipeline::Pass RefreshPipeline::beginPass()
{
    m_rerunQueued = false;
    const quint64 number = ++m_currentPass;
    const TaskSlot::Ticket ticket = m_pass.begin();
    return Pass{m_session, number, ticket.id, ticket.token};
}

void RefreshPipeline::endPass(const Pass& pass)
{
    m_pass.finish(pass.id);
    // The mark never goes back: if pass 5 ended first, the end of pass 4 leaves it at 5.
    m_lastEndedPass = std::max(m_lastEndedPass, pass.number);
    m_passEnded.notifyAll();
}

quint64 RefreshPipeline::queueRerun()
{
    m_rerunQueued = true;
    // This is the number beginPass hands out next, since it increments before reading: with pass 4
    // current, the rerun is pass 5.
    return m_currentPass + 1;
}

void RefreshPipeline::dropRerun()
{
    m_rerunQueued = false;
    m_passEnded.notifyAll();
}

void RefreshPipeline::stop()
{
    m_refreshLoop.cancel();
    m_followUp.cancel();
    m_pass.cancel();
}

void RefreshPipeline::takeRead(QList<PelorinProject> projects, std::optional<PortfolioSummary> portfolio,
                               QSet<QString> includedProjectIDs)
{
    // The IDs are gathered while `projects` still holds its records; the move below takes them
    // away.
    QSet<QString> allIDs;
    for (const PelorinProject& project : projects) {
        allIDs.insert(project.id);
    }
    // The records the new dashboard replaces are freed on a worker, as the snapshot is.
    releaseOffMainThread(std::exchange(m_dashboardProjects, std::move(projects)));
    releaseOffMainThread(std::exchange(m_dashboardPortfolio, std::move(portfolio)));
    m_dashboardIncludedProjectIDs = std::move(includedProjectIDs);
    for (auto it = m_dashboardLiveDataByProject.begin(); it != m_dashboardLiveDataByProject.end();) {
        // erase gives the iterator after the removed entry, so the walk never steps from an
        // invalid one.
        it = allIDs.contains(it.key()) ? std::next(it) : m_dashboardLiveDataByProject.erase(it);
    }
}

void RefreshPipeline::takePortfolio(PortfolioSummary portfolio)
{
    m_dashboardPortfolio = std::move(portfolio);
}

void RefreshPipeline::takeLiveData(const QString& projectID, const ProjectLiveData& liveData)
{
    m_dashboardLiveDataByProject.insert(projectID, liveData);
    m_dashboardAlertsByProject.insert(projectID, liveData.alerts);
}

void RefreshPipeline::clearDashboard()
{
    m_dashboardProjects.clear();
    m_dashboardPortfolio.reset();
    m_dashboardAlertsByProject.clear();
    m_dashboardLiveDataByProject.clear();
    m_dashboardIncludedProjectIDs.clear();
}

std::optional<DashboardSnapshot> RefreshPipeline::assembleSnapshot() const
{
    if (!m_dashboardPortfolio) {
        return std::nullopt;
    }
    // The stored portfolio stays as it was read, so each assembly applies the live data afresh and
    // not on top of an earlier merge.
    const PortfolioSummary merged = m_dashboardPortfolio->applyingLiveData(m_dashboardLiveDataByProject);
    QSet<QString> withLiveData;
    for (auto it = m_dashboardLiveDataByProject.cbegin(); it != m_dashboardLiveDataByProject.cend(); ++it) {
        withLiveData.insert(it.key());
    }
    return DashboardSnapshot::assemble(m_dashboardProjects, merged, m_dashboardAlertsByProject,
                                       m_dashboardIncludedProjectIDs, withLiveData);
}

} // namespace pelorin
