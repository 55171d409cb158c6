/*
 * Keeps a dashboard snapshot in step with its inputs, either by assembling it whole or by
 * replacing single entries. The take calls store inputs, and a later publish chooses the route: a
 * new list or portfolio lowers m_assembledFromInputs, which forces the full assembly, whereas live
 * data only adds its project to m_liveDataSinceAssembly. The in-place route relies on two position
 * maps, one into the snapshot's entries and one into the portfolio's rows, which hold only as long
 * as neither list is replaced.
 */
#include "app/PublishedDashboard.h"

#include "app/ReleaseOffMainThread.h"

#include <iterator>
#include <utility>

namespace pelorin {

void PublishedDashboard::takeRead(QList<PelorinProject> projects, std::optional<PortfolioSummary> portfolio,
                                  QSet<QString> includedProjectIDs)
{
    QSet<QString> allIDs;
    for (const PelorinProject& project : projects) {
        allIDs.insert(project.id);
    }
    // The records the new dashboard replaces are freed on a worker, as the snapshot is.
    releaseOffMainThread(std::exchange(m_projects, std::move(projects)));
    releaseOffMainThread(std::exchange(m_portfolio, std::move(portfolio)));
    m_includedProjectIDs = std::move(includedProjectIDs);
    // erase() invalidates the iterator it is given and returns the next one, so the loop header
    // leaves the step out.
    for (auto it = m_liveDataByProject.begin(); it != m_liveDataByProject.end();) {
        it = allIDs.contains(it.key()) ? std::next(it) : m_liveDataByProject.erase(it);
    }
    m_assembledFromInputs = false;
}

void PublishedDashboard::takePortfolio(PortfolioSummary portfolio)
{
    m_portfolio = std::move(portfolio);
    // m_rowPositions still refers to the rows of the previous portfolio; lowering the flag keeps
    // those positions from being used before a full assembly rebuilds them.
    m_assembledFromInputs = false;
}

void PublishedDashboard::takeLiveData(const QString& projectID, const ProjectLiveData& liveData)
{
    m_liveDataByProject.insert(projectID, liveData);
    m_alertsByProject.insert(projectID, liveData.alerts);
    m_liveDataSinceAssembly.insert(projectID);
}

void PublishedDashboard::dropLiveData()
{
    m_liveDataByProject.clear();
    m_assembledFromInputs = false;
}

void PublishedDashboard::clear()
{
    m_projects.clear();
    m_portfolio.reset();
    m_alertsByProject.clear();
    m_liveDataByProject.clear();
    m_includedProjectIDs.clear();
    m_assembledFromInputs = false;
}

std::optional<DashboardSnapshot> PublishedDashboard::assembleSnapshot() const
{
    if (!m_portfolio) {
        return std::nullopt;
    }
    // The merge yields a separate summary and m_portfolio keeps the figures as read, so later live
    // data is applied to those and not to values merged earlier.
    const PortfolioSummary merged = m_portfolio->applyingLiveData(m_liveDataByProject);
    QSet<QString> withLiveData;
    for (auto it = m_liveDataByProject.cbegin(); it != m_liveDataByProject.cend(); ++it) {
        withLiveData.insert(it.key());
    }
    return DashboardSnapshot::assemble(m_projects, merged, m_alertsByProject, m_includedProjectIDs, withLiveData);
}

const ProjectDashboard* PublishedDashboard::snapshotEntry(const QString& projectID) const
{
    const auto found = m_entryPositions.constFind(projectID);
    // An empty m_snapshot leaves m_entryPositions empty as well, so a position found here implies
    // a snapshot to dereference.
    return found == m_entryPositions.cend() ? nullptr : &m_snapshot->projects.at(*found);
}

bool PublishedDashboard::publishSnapshot()
{
    if (!m_portfolio) {
        return false;
    }
    // Repeated entries rule out the in-place route, because m_entryPositions knows only the first
    // entry of a project and the others would keep their old data.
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
    m_rowPositions.reserve(m_portfolio->projects.size());
    for (qsizetype i = 0; i < m_portfolio->projects.size(); ++i) {
        // The first row of an id is the one the assembly uses.
        const QString& id = m_portfolio->projects.at(i).projectID;
        if (!m_rowPositions.contains(id)) {
            m_rowPositions.insert(id, i);
        }
    }
    m_assembledFromInputs = true;
    m_liveDataSinceAssembly.clear();
    return true;
}

void PublishedDashboard::showSnapshot(std::optional<DashboardSnapshot> snapshot)
{
    releaseOffMainThread(std::exchange(m_snapshot, std::move(snapshot)));
    indexSnapshot();
    m_assembledFromInputs = false;
}

void PublishedDashboard::indexSnapshot()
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

void PublishedDashboard::reassembleEntry(const QString& projectID)
{
    const auto position = m_entryPositions.constFind(projectID);
    if (position == m_entryPositions.cend()) {
        // Not on the dashboard: the full assembly would not show it either.
        return;
    }
    const auto live = m_liveDataByProject.constFind(projectID);
    const bool hasLiveData = live != m_liveDataByProject.cend();
    const PortfolioProject* row = nullptr;
    // Declared outside the branch because row may point into it until the entry is built.
    std::optional<PortfolioProject> merged;
    if (const auto rowPosition = m_rowPositions.constFind(projectID); rowPosition != m_rowPositions.cend()) {
        row = &m_portfolio->projects.at(*rowPosition);
        if (hasLiveData) {
            merged = PortfolioSummary::mergedRow(*row, *live);
            row = &*merged;
        }
    }
    ProjectDashboard& entry = m_snapshot->projects[*position];
    ProjectDashboard updated =
        DashboardSnapshot::entry(entry.project, row, m_alertsByProject.value(projectID), hasLiveData);
    // Adjusts the total by the difference between the new and the old state, without walking the
    // other entries. With 3 waiting, an entry that stops waiting gives 3 + 0 - 1 = 2 and the
    // snapshot stays stale; the flag falls only at 0. The old entry must still be in place here,
    // so the assignment comes afterwards.
    m_entriesAwaitingReadModel +=
        (DashboardSnapshot::awaitsReadModel(updated) ? 1 : 0) - (DashboardSnapshot::awaitsReadModel(entry) ? 1 : 0);
    entry = std::move(updated);
    m_snapshot->readModelIsStale = m_entriesAwaitingReadModel > 0;
}

} // namespace pelorin
