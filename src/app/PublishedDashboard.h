#pragma once

#include "client/DashboardSnapshot.h"
#include "client/PelorinAlert.h"
#include "client/PelorinProject.h"
#include "client/PortfolioSummary.h"
#include "client/ProjectLiveData.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace pelorin {

// The dashboard the app model publishes as its snapshot, and the inputs it is assembled from: the
// projects, the portfolio, each project's live data and alerts, and the ids the dashboard shows.
// Kept up to date in place where only live data came, so a refresh that publishes after each project
// costs in proportion to its projects. Main thread only.
class PublishedDashboard
{
public:
    PublishedDashboard() = default;
    PublishedDashboard(const PublishedDashboard&) = delete;
    PublishedDashboard& operator=(const PublishedDashboard&) = delete;

    // --- the inputs --------------------------------------------------------------------------------------
    // They survive between refreshes, so a project's live data stays until the project leaves the
    // list, the range changes or the user signs out.
    const std::optional<PortfolioSummary>& portfolio() const { return m_portfolio; }
    const QHash<QString, ProjectLiveData>& liveDataByProject() const { return m_liveDataByProject; }
    // A successful read of the projects (in the service's order) and the portfolio, with the ids the
    // dashboard shows. A project that left the list loses its live data; one only unwatched keeps it.
    void takeRead(QList<PelorinProject> projects, std::optional<PortfolioSummary> portfolio,
                  QSet<QString> includedProjectIDs);
    // A follow-up read of the portfolio.
    void takePortfolio(PortfolioSummary portfolio);
    // One project's live data, with its open alerts.
    void takeLiveData(const QString& projectID, const ProjectLiveData& liveData);
    // Every project's live data goes (another range).
    void dropLiveData();
    // Every input goes (sign-out).
    void clear();
    // The dashboard of the inputs, assembled in full; nothing before a portfolio was read.
    std::optional<DashboardSnapshot> assembleSnapshot() const;

    // --- the published snapshot ---------------------------------------------------------------------------
    const std::optional<DashboardSnapshot>& snapshot() const { return m_snapshot; }
    // The snapshot's first entry of the project, or null.
    const ProjectDashboard* snapshotEntry(const QString& projectID) const;
    // Brings the snapshot up to date with the inputs; false, and nothing changes, before a portfolio
    // was read. A new list, portfolio or set of included ids (or a shown snapshot) has the dashboard
    // assembled in full; when only live data came since, just the entries of the projects it came for
    // are made again, in place.
    bool publishSnapshot();
    // Shows a snapshot as given (a preview state; none at sign-out); the next publish assembles in full.
    void showSnapshot(std::optional<DashboardSnapshot> snapshot);

private:
    void indexSnapshot();
    void reassembleEntry(const QString& projectID);

    QList<PelorinProject> m_projects;
    std::optional<PortfolioSummary> m_portfolio;
    QHash<QString, QList<PelorinAlert>> m_alertsByProject;
    QHash<QString, ProjectLiveData> m_liveDataByProject;
    QSet<QString> m_includedProjectIDs;

    std::optional<DashboardSnapshot> m_snapshot;
    // The snapshot was assembled from the current list, portfolio and included ids; the live data
    // of m_liveDataSinceAssembly came after it.
    bool m_assembledFromInputs = false;
    QSet<QString> m_liveDataSinceAssembly;
    // The position of each project's first entry in the snapshot, whether some project has more than
    // one, and how many entries make its read model stale.
    QHash<QString, qsizetype> m_entryPositions;
    bool m_repeatedEntries = false;
    qsizetype m_entriesAwaitingReadModel = 0;
    // The position of each project's first row in the portfolio the snapshot was assembled from.
    QHash<QString, qsizetype> m_rowPositions;
};

} // namespace pelorin
