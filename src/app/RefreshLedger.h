#pragma once

#include "client/APIClientConfiguration.h"
#include "client/DashboardSnapshot.h"
#include "client/PelorinAlert.h"
#include "client/PelorinProject.h"
#include "client/PortfolioSummary.h"
#include "client/ProjectLiveData.h"
#include "core/CancelToken.h"
#include "core/TaskSlot.h"
#include "core/WaitList.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace pelorin {

// The app model's refresh coordination: the sessions every pass runs for, the passes with one
// queued re-run, the refresh loop and projection follow-up tasks, the dashboard's inputs and the
// configuration the live store was built with. The model runs the passes (they read the service and
// publish what they find); this keeps their bookkeeping. Main thread only.
class RefreshPipeline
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

    RefreshPipeline() = default;
    RefreshPipeline(const RefreshPipeline&) = delete;
    RefreshPipeline& operator=(const RefreshPipeline&) = delete;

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
    // the pipeline goes away first. Bind it to a named local before awaiting it.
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

    // --- the dashboard's inputs: what the snapshot is assembled from -------------------------------------
    // They survive between refreshes, so a project's live data stays until the project leaves the
    // list, the range changes or the user signs out.
    const QList<PelorinProject>& dashboardProjects() const { return m_dashboardProjects; }
    const std::optional<PortfolioSummary>& dashboardPortfolio() const { return m_dashboardPortfolio; }
    const QHash<QString, QList<PelorinAlert>>& dashboardAlertsByProject() const { return m_dashboardAlertsByProject; }
    const QHash<QString, ProjectLiveData>& dashboardLiveDataByProject() const { return m_dashboardLiveDataByProject; }
    const QSet<QString>& dashboardIncludedProjectIDs() const { return m_dashboardIncludedProjectIDs; }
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
    // Everything goes (sign-out).
    void clearDashboard();
    // The dashboard of the inputs, assembled in full; nothing before a portfolio was read.
    std::optional<DashboardSnapshot> assembleSnapshot() const;

    // --- the published dashboard -----------------------------------------------------------------------
    // What the model publishes as its snapshot.
    const std::optional<DashboardSnapshot>& snapshot() const { return m_snapshot; }
    // The snapshot's first entry of the project, or null.
    const ProjectDashboard* snapshotEntry(const QString& projectID) const;
    // Brings the snapshot up to date with the inputs; false, and nothing changes, before a portfolio
    // was read. A new list, portfolio or set of included ids (or a shown snapshot) has the dashboard
    // assembled in full; when only live data came since, just the entries of the projects it came for
    // are made again, in place. A refresh that publishes after each project thus costs in proportion
    // to its projects, not to their square.
    bool publishSnapshot();
    // Shows a snapshot as given (a preview state; none at sign-out); the next publish assembles in full.
    void showSnapshot(std::optional<DashboardSnapshot> snapshot);

    // --- the live store's binding --------------------------------------------------------------------------
    // The base URL and token of the client the live store was built with; nothing without a store.
    const std::optional<APIClientConfiguration>& liveStoreConfiguration() const { return m_liveStoreConfiguration; }
    void bindLiveStore(APIClientConfiguration configuration) { m_liveStoreConfiguration = std::move(configuration); }
    void unbindLiveStore() { m_liveStoreConfiguration.reset(); }

private:
    void indexSnapshot();
    void reassembleEntry(const QString& projectID);

    quint64 m_session = 1;
    TaskSlot m_pass;
    quint64 m_currentPass = 0;
    quint64 m_lastEndedPass = 0;
    bool m_rerunQueued = false;
    WaitList m_passEnded;

    TaskSlot m_refreshLoop;
    TaskSlot m_followUp;

    QList<PelorinProject> m_dashboardProjects;
    std::optional<PortfolioSummary> m_dashboardPortfolio;
    QHash<QString, QList<PelorinAlert>> m_dashboardAlertsByProject;
    QHash<QString, ProjectLiveData> m_dashboardLiveDataByProject;
    QSet<QString> m_dashboardIncludedProjectIDs;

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

    std::optional<APIClientConfiguration> m_liveStoreConfiguration;
};

} // namespace pelorin
