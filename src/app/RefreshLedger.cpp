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
    m_lastEndedPass = std::max(m_lastEndedPass, pass.number);
    m_passEnded.notifyAll();
}

quint64 RefreshPipeline::queueRerun()
{
    m_rerunQueued = true;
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
    QSet<QString> allIDs;
    for (const PelorinProject& project : projects) {
        allIDs.insert(project.id);
    }
    // The records the new dashboard replaces are freed on a worker, as the snapshot is.
    releaseOffMainThread(std::exchange(m_dashboardProjects, std::move(projects)));
    releaseOffMainThread(std::exchange(m_dashboardPortfolio, std::move(portfolio)));
    m_dashboardIncludedProjectIDs = std::move(includedProjectIDs);
    for (auto it = m_dashboardLiveDataByProject.begin(); it != m_dashboardLiveDataByProject.end();) {
        it = allIDs.contains(it.key()) ? std::next(it) : m_dashboardLiveDataByProject.erase(it);
    }
    m_assembledFromInputs = false;
}

void RefreshPipeline::takePortfolio(PortfolioSummary portfolio)
{
    m_dashboardPortfolio = std::move(portfolio);
    m_assembledFromInputs = false;
}

void RefreshPipeline::takeLiveData(const QString& projectID, const ProjectLiveData& liveData)
{
    m_dashboardLiveDataByProject.insert(projectID, liveData);
    m_dashboardAlertsByProject.insert(projectID, liveData.alerts);
    m_liveDataSinceAssembly.insert(projectID);
}

void RefreshPipeline::dropLiveData()
{
    m_dashboardLiveDataByProject.clear();
    m_assembledFromInputs = false;
}

void RefreshPipeline::clearDashboard()
{
    m_dashboardProjects.clear();
    m_dashboardPortfolio.reset();
    m_dashboardAlertsByProject.clear();
    m_dashboardLiveDataByProject.clear();
    m_dashboardIncludedProjectIDs.clear();
    m_assembledFromInputs = false;
}

std::optional<DashboardSnapshot> RefreshPipeline::assembleSnapshot() const
{
    if (!m_dashboardPortfolio) {
        return std::nullopt;
    }
    const PortfolioSummary merged = m_dashboardPortfolio->applyingLiveData(m_dashboardLiveDataByProject);
    QSet<QString> withLiveData;
    for (auto it = m_dashboardLiveDataByProject.cbegin(); it != m_dashboardLiveDataByProject.cend(); ++it) {
        withLiveData.insert(it.key());
    }
    return DashboardSnapshot::assemble(m_dashboardProjects, merged, m_dashboardAlertsByProject,
                                       m_dashboardIncludedProjectIDs, withLiveData);
}

const ProjectDashboard* RefreshPipeline::snapshotEntry(const QString& projectID) const
{
    const auto found = m_entryPositions.constFind(projectID);
    return found == m_entryPositions.cend() ? nullptr : &m_snapshot->projects.at(*found);
}

bool RefreshPipeline::publishSnapshot()
{
    if (!m_dashboardPortfolio) {
        return false;
    }
    if (m_assembledFromInputs && m_snapshot && !m_repeatedEntries) {
        for (const QString& projectID : std::as_const(m_liveDataSinceAssembly)) {
            reassembleEntry(projectID);
        }
        m_liveDataSinceAssembly.clear();
        return true;
    }
    // The replaced records are freed on a worker: at a thousand projects that stalls the main thread.
    releaseOffMainThread(std::exchange(m_snapshot, assembleSnapshot()));
    indexSnapshot();
    m_rowPositions.clear();
    m_rowPositions.reserve(m_dashboardPortfolio->projects.size());
    for (qsizetype i = 0; i < m_dashboardPortfolio->projects.size(); ++i) {
        // The first row of an id is the one the assembly uses.
        const QString& id = m_dashboardPortfolio->projects.at(i).projectID;
        if (!m_rowPositions.contains(id)) {
            m_rowPositions.insert(id, i);
        }
    }
    m_assembledFromInputs = true;
    m_liveDataSinceAssembly.clear();
    return true;
}

void RefreshPipeline::showSnapshot(std::optional<DashboardSnapshot> snapshot)
{
    releaseOffMainThread(std::exchange(m_snapshot, std::move(snapshot)));
    indexSnapshot();
    m_assembledFromInputs = false;
}

void RefreshPipeline::indexSnapshot()
{
    m_entryPositions.clear();
    m_repeatedEntries = false;
    m_entriesAwaitingReadModel = 0;
    if (!m_snapshot) {
        return;
    }
    m_entryPositions.reserve(m_snapshot->projects.size());
    for (qsizetype i = 0; i < m_snapshot->projects.size(); ++i) {
        const ProjectDashboard& entry = m_snapshot->projects.at(i);
        if (m_entryPositions.contains(entry.id())) {
            m_repeatedEntries = true;
        } else {
            m_entryPositions.insert(entry.id(), i);
        }
        m_entriesAwaitingReadModel += DashboardSnapshot::awaitsReadModel(entry) ? 1 : 0;
    }
}

void RefreshPipeline::reassembleEntry(const QString& projectID)
{
    const auto position = m_entryPositions.constFind(projectID);
    if (position == m_entryPositions.cend()) {
        // Not on the dashboard: the full assembly would not show it either.
        return;
    }
    const auto live = m_dashboardLiveDataByProject.constFind(projectID);
    const bool hasLiveData = live != m_dashboardLiveDataByProject.cend();
    const PortfolioProject* row = nullptr;
    std::optional<PortfolioProject> merged;
    if (const auto rowPosition = m_rowPositions.constFind(projectID); rowPosition != m_rowPositions.cend()) {
        row = &m_dashboardPortfolio->projects.at(*rowPosition);
        if (hasLiveData) {
            merged = PortfolioSummary::mergedRow(*row, *live);
            row = &*merged;
        }
    }
    ProjectDashboard& entry = m_snapshot->projects[*position];
    ProjectDashboard updated =
        DashboardSnapshot::entry(entry.project, row, m_dashboardAlertsByProject.value(projectID), hasLiveData);
    m_entriesAwaitingReadModel +=
        (DashboardSnapshot::awaitsReadModel(updated) ? 1 : 0) - (DashboardSnapshot::awaitsReadModel(entry) ? 1 : 0);
    entry = std::move(updated);
    m_snapshot->readModelIsStale = m_entriesAwaitingReadModel > 0;
}

} // namespace pelorin
