/*
 * Reads the dashboard, both on a timer and on request, with requestRefresh as the common gate that
 * keeps passes from overlapping. A pass that succeeds publishes projects and portfolio together,
 * binds the live store and then loads live data project by project. While the portfolio has not
 * settled, a separate follow-up re-reads it after growing waits. The coroutines hold the model
 * through a QPointer and, after suspending, check it together with the ledger's session or pass
 * before they write, so late answers of a moved session change nothing.
 */
#include "app/AppModel.h"
#include "app/LogCategories.h"
#include "app/ProjectLiveDataLoader.h"
#include "app/ProjectLiveDataReads.h"
#include "app/ProjectLiveDataRequest.h"
#include "client/NameOrder.h"
#include "client/PelorinAPIClient.h"
#include "client/PelorinAPIError.h"
#include "core/Error.h"
#include "core/Sleep.h"
#include "platform/DetachedTask.h"
#include "platform/SettingsStore.h"

#include <chrono>

namespace pelorin {

namespace {

const QString liveFailurePrefix = QStringLiteral("Live status could not be loaded for ");
const QString loaderFailurePrefix = QStringLiteral("Project status could not be refreshed: ");

// The count picks the plural: 1 gives "1 project" and 3 gives "3 projects".
QString liveFailureSummary(int failures)
{
    return liveFailurePrefix + QString::number(failures) + QStringLiteral(" project") +
           (failures == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(". Retrying automatically.");
}

// The type inside an exception_ptr can only be tested by rethrowing it. The pointer must not be
// null, as rethrowing a null one is undefined.
bool isNotAuthenticated(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const PelorinAPIError& error) {
        return error.kind() == PelorinAPIError::Kind::notAuthenticated;
    } catch (...) {
        return false;
    }
}

// The projects and the portfolio of one read, or what ended it.
struct DashboardRead
{
    QList<PelorinProject> projects;
    std::optional<PortfolioSummary> portfolio;
    // Null means that both reads succeeded. Test this first: projects may be filled even though
    // the portfolio read failed.
    std::exception_ptr failure;
};

// Both reads start at once; when one fails the other is cancelled and awaited.
QCoro::Task<DashboardRead> readDashboard(std::shared_ptr<PelorinAPIClient> client, QString range, int trendPoints,
                                         CancelToken token)
{
    DashboardRead read;
    // A source of its own lets this read cancel its other half without cancelling the caller's
    // pass.
    CancelSource reads(token);
    auto projectsRead = client->projects(reads.token());
    auto portfolioRead = client->portfolio(range, trendPoints, reads.token());
    try {
        read.projects = co_await projectsRead;
    } catch (...) {
        read.failure = std::current_exception();
        reads.cancel();
    }
    try {
        PortfolioSummary answer = co_await portfolioRead;
        read.portfolio = std::move(answer);
    } catch (...) {
        // Only the first failure is kept. After a failed projects read the portfolio read may end
        // merely as cancelled, and that must not hide the cause.
        if (!read.failure) {
            read.failure = std::current_exception();
        }
    }
    co_return read;
}

} // namespace

QString AppModel::messageOf(const std::exception_ptr& failure)
{
    // The qualifier is needed: the bare name would find this member again and recurse without end.
    return pelorin::messageOf(failure);
}

// Any other text, an unknown range included, gives 30.
int AppModel::trendPoints(const QString& range)
{
    if (range == QLatin1String("7d")) {
        return 14;
    }
    if (range == QLatin1String("90d")) {
        return 45;
    }
    return 30;
}

// A portfolio without a read model counts as settled once no project is pending. With one, a
// missCount of 1 or a stale mark is enough to answer false.
bool AppModel::hasSettled(const PortfolioSummary& portfolio)
{
    if (!portfolio.pendingProjectIDs().isEmpty()) {
        return false;
    }
    return !portfolio.readModel || (portfolio.readModel->missCount < 1 && !portfolio.readModel->stale);
}

// --- the loop -----------------------------------------------------------------------------------------

void AppModel::restartRefreshLoop(bool refreshImmediately)
{
    // Cancelled before the check, so a model that is no longer configured is left without a
    // running loop.
    m_ledger.cancelRefreshLoop();
    if (!isConfigured()) {
        setConnectionState(ConnectionState::needsConfiguration);
        return;
    }
    const TaskSlot::Ticket ticket = m_ledger.beginRefreshLoop();
    runDetached(runRefreshLoop(this, refreshImmediately, ticket.id, ticket.token), lcApp(),
                QStringLiteral("the refresh loop"));
}

// Sleeps and refreshes in turn until the token is cancelled or the model goes. Each refresh is
// awaited, so the period counts from the end of a pass, not from its start.
QCoro::Task<void> AppModel::runRefreshLoop(QPointer<AppModel> self, bool refreshImmediately, quint64 id,
                                           CancelToken token)
{
    try {
        if (refreshImmediately) {
            auto pass = self->refresh();
            co_await pass;
        }
        while (self && !token.isCancelled()) {
            // Read anew before each sleep, so a new period applies from the next sleep on.
            const auto period = std::chrono::milliseconds(qint64(self->m_preferences.refreshInterval * 1000));
            auto sleep = sleepFor(self->m_timers, period, token);
            co_await sleep;
            if (!self) {
                co_return;
            }
            auto pass = self->refresh();
            co_await pass;
        }
    } catch (...) {
        // Cancelled: the loop was restarted or stopped.
    }
    if (self) {
        // The id tells the ledger which loop has ended, since a restart may have begun another by
        // now.
        self->m_ledger.finishRefreshLoop(id);
    }
}

// --- asking for a refresh -----------------------------------------------------------------------------

QCoro::Task<void> AppModel::refresh()
{
    return requestRefresh(this, RefreshCause::plain);
}

QCoro::Task<void> AppModel::requestRefresh(QPointer<AppModel> self, RefreshCause cause)
{
    if (!self) {
        co_return;
    }
    // Until the token has been read, isConfigured cannot give a final answer, so the request is
    // remembered instead of being turned into needsConfiguration.
    if (self->m_sessionController.isReadingToken()) {
        self->m_sessionController.rememberRefreshAfterTokenRead();
        co_return;
    }
    if (!self->isConfigured()) {
        self->setConnectionState(ConnectionState::needsConfiguration);
        co_return;
    }
    try {
        if (self->m_isRefreshing) {
            // A plain request, such as the loop's, has nothing to add to a pass already under way.
            if (cause == RefreshCause::plain) {
                co_return;
            }
            // One re-run after the running pass, so the change shows now rather than a whole
            // refresh period later. The caller resumes once that re-run has ended.
            const quint64 session = self->m_ledger.currentSession();
            const quint64 rerun = self->m_ledger.queueRerun();
            // One wake-up is not enough: the first pass end is usually that of the pass already
            // running, and the re-run follows it. The last condition ends the wait when the re-run
            // was dropped and no pass is left to wake this caller.
            while (self && self->m_ledger.isCurrent(session) && !self->m_ledger.hasEnded(rerun) &&
                   (self->m_isRefreshing || self->m_ledger.isRerunQueued())) {
                auto waiter = self->m_ledger.waitForPassEnd();
                co_await waiter;
            }
            co_return;
        }
        auto passes = runPasses(self);
        co_await passes;
    } catch (...) {
        // Only Cancelled reaches here: the model went away.
    }
}

// Runs a pass and then any re-run queued meanwhile, all within the first caller's coroutine;
// callers that queued a re-run only wait.
QCoro::Task<void> AppModel::runPasses(QPointer<AppModel> self)
{
    do {
        const RefreshLedger::Pass pass = self->m_ledger.beginPass();
        auto run = runPass(self, pass);
        co_await run;
        if (!self) {
            co_return;
        }
        self->m_ledger.endPass(pass);
        // Once this is no longer the latest pass, the queue is left to whoever began the newer
        // one.
        if (!self->m_ledger.isLatest(pass)) {
            co_return;
        }
    } while (self->m_ledger.isRerunQueued() && self->isConfigured() && !self->m_isRefreshing);
    // A re-run that cannot run (signed out meanwhile) is dropped, and its waiters resume.
    if (self->m_ledger.isRerunQueued() && !self->m_isRefreshing) {
        self->m_ledger.dropRerun();
    }
}

// --- the pass -----------------------------------------------------------------------------------------

QCoro::Task<void> AppModel::runPass(QPointer<AppModel> self, RefreshLedger::Pass pass)
{
    // After every suspension: a pass of a moved session ends without writing anything; isRefreshing
    // belongs to the current pass only.
    const auto current = [&self, &pass] { return self && self->m_ledger.isLatest(pass); };

    // This pass reads the portfolio itself and starts a new follow-up if that is still needed.
    self->m_ledger.cancelFollowUp();
    self->setIsRefreshing(true);
    // Connecting is shown only while there is nothing to display; later passes leave the state
    // alone until they have a result.
    if (!self->snapshot()) {
        self->setConnectionState(ConnectionState::connecting);
    }

    DashboardRead read;
    std::shared_ptr<PelorinAPIClient> client;
    try {
        client = self->configuredClient();
    } catch (...) {
        // A client that cannot be built takes the same path as a failed read, with an empty host
        // in the log.
        read.failure = std::current_exception();
    }
    if (client) {
        const QString range = self->m_preferences.dashboardRange;
        auto reading = readDashboard(client, range, trendPoints(range), pass.token);
        read = co_await reading;
    }
    if (!self || !self->m_ledger.isCurrent(pass.session)) {
        co_return;
    }
    if (read.failure) {
        // A cancelled read is no failure for the user, so state and message stay as they were.
        if (!isCancellation(read.failure) && current()) {
            qCWarning(lcApp, "refresh failed: %s",
                      qUtf8Printable(loggedFailure(read.failure, client ? client->host() : QString())));
            self->setConnectionState(ConnectionState::failed);
            self->setErrorMessage(messageOf(read.failure));
            if (isNotAuthenticated(read.failure)) {
                self->setSessionRejected(true);
            }
        }
        // A newer pass has set the flag for itself, so an older one must not clear it.
        if (current()) {
            self->setIsRefreshing(false);
        }
        co_return;
    }

    // Publishing comes first because it brings the saved project order up to date, and
    // syncLiveStore builds the live order from that.
    const QSet<QString> included = self->publishDashboardRead(read.projects, std::move(read.portfolio));
    self->startProjectionFollowUpIfNeeded(client);
    // A failed user read in here does not end the pass; live data is loaded all the same.
    auto binding = syncLiveStore(self, client, included, pass.session, pass.token);
    co_await binding;
    if (!current()) {
        co_return;
    }
    auto liveData = readLiveData(self, pass, client, read.projects, included);
    co_await liveData;
    if (current()) {
        self->setIsRefreshing(false);
    }
}

QSet<QString> AppModel::publishDashboardRead(const QList<PelorinProject>& projects,
                                             std::optional<PortfolioSummary> portfolio)
{
    // The project list, the published dashboard and the cleared error change together.
    QSet<QString> allIDs;
    for (const PelorinProject& project : projects) {
        allIDs.insert(project.id);
    }
    QSet<QString> included;
    if (m_preferences.watchAllProjects) {
        included = allIDs;
    } else {
        // Watched ids missing from this read are left out of the result but stay in the
        // preferences, so such a project is included again if it returns.
        for (const QString& id : m_preferences.watchedProjectIDs) {
            if (allIDs.contains(id)) {
                included.insert(id);
            }
        }
    }
    setAvailableProjects(NameOrder::sorted(projects, [](const PelorinProject& project) { return project.name; }));
    m_dashboard.takeRead(projects, std::move(portfolio), included);
    synchronizeProjectOrder(projects);
    publishDashboardSnapshot();
    setConnectionState(ConnectionState::connected);
    setErrorMessage(std::nullopt);
    setSessionRejected(false);
    return included;
}

QCoro::Task<void> AppModel::readLiveData(QPointer<AppModel> self, RefreshLedger::Pass pass,
                                         std::shared_ptr<PelorinAPIClient> client, QList<PelorinProject> projects,
                                         QSet<QString> included)
{
    const auto current = [&self, &pass] { return self && self->m_ledger.isLatest(pass); };
    QList<PelorinProject> includedProjects;
    for (const PelorinProject& project : projects) {
        if (included.contains(project.id)) {
            includedProjects.append(project);
        }
    }
    try {
        auto reads = fetchLiveDataProgressively(self, includedProjects, client, pass.session, pass.token);
        const int failures = co_await reads;
        if (current()) {
            // Failures of single projects set a message only; the connection state stays
            // connected.
            if (failures > 0) {
                self->setErrorMessage(liveFailureSummary(failures));
            } else {
                // With no failure the follow-up begun earlier in this pass is ended, even if the
                // portfolio itself had not settled.
                self->m_ledger.cancelFollowUp();
            }
        }
    } catch (...) {
        const std::exception_ptr loaderFailure = std::current_exception();
        if (current() && !isCancellation(loaderFailure)) {
            qCWarning(lcApp, "refreshing project status failed: %s",
                      qUtf8Printable(loggedFailure(loaderFailure, client->host())));
            self->setErrorMessage(loaderFailurePrefix + messageOf(loaderFailure));
        }
    }
}

// Drops ids that are gone from the order and the pins, keeps the others in place and appends new
// projects sorted by name. With ids that match their names, the order [b, x, a] and a read of d,
// a, c, b give [b, a, c, d].
void AppModel::synchronizeProjectOrder(const QList<PelorinProject>& projects)
{
    QSet<QString> valid;
    for (const PelorinProject& project : projects) {
        valid.insert(project.id);
    }
    QStringList order;
    for (const QString& id : m_preferences.projectOrder) {
        if (valid.contains(id)) {
            order.append(id);
        }
    }
    const QSet<QString> kept(order.cbegin(), order.cend());
    QList<PelorinProject> newcomers;
    for (const PelorinProject& project : projects) {
        if (!kept.contains(project.id)) {
            newcomers.append(project);
        }
    }
    for (const PelorinProject& project :
         NameOrder::sorted(newcomers, [](const PelorinProject& project) { return project.name; })) {
        order.append(project.id);
    }
    QStringList pins;
    for (const QString& id : m_preferences.pinnedProjectIDs) {
        if (valid.contains(id)) {
            pins.append(id);
        }
    }
    // Most passes change nothing, and returning here spares them a write of the settings.
    if (order == m_preferences.projectOrder && pins == m_preferences.pinnedProjectIDs) {
        return;
    }
    AppPreferences preferences = m_preferences;
    preferences.projectOrder = order;
    // Passed as a copy, because the same object is edited again for the pins; only the second call
    // may move it.
    setPreferencesField(preferences);
    preferences.pinnedProjectIDs = pins;
    setPreferencesField(std::move(preferences));
    savePreferences();
}

void AppModel::publishDashboardSnapshot()
{
    // The signal is sent only when publishSnapshot reports true.
    if (m_dashboard.publishSnapshot()) {
        Q_EMIT snapshotChanged();
    }
}

// --- projection follow-up -----------------------------------------------------------------------------

void AppModel::startProjectionFollowUpIfNeeded(const std::shared_ptr<PelorinAPIClient>& client)
{
    const std::optional<PortfolioSummary>& portfolio = m_dashboard.portfolio();
    // Without a portfolio there is nothing to wait for, so that case is treated like a settled
    // one.
    if (!portfolio || hasSettled(*portfolio)) {
        m_ledger.cancelFollowUp();
        return;
    }
    if (m_ledger.isFollowUpRunning()) {
        return;
    }
    const TaskSlot::Ticket ticket = m_ledger.beginFollowUp();
    runDetached(runFollowUp(this, client, m_ledger.currentSession(), ticket.id, ticket.token), lcApp(),
                QStringLiteral("the projection follow-up"));
}

QCoro::Task<void> AppModel::runFollowUp(QPointer<AppModel> self, std::shared_ptr<PelorinAPIClient> client,
                                        quint64 session, quint64 id, CancelToken token)
{
    // Seconds before each re-read: at most five re-reads, with 2 + 4 + 8 + 16 + 20 = 50 seconds of
    // waiting besides the reads themselves. After the last one the follow-up ends even if nothing
    // has settled.
    static constexpr int waits[] = {2, 4, 8, 16, 20};
    for (int wait : waits) {
        try {
            auto sleep = sleepFor(self->m_timers, std::chrono::seconds(wait), token);
            co_await sleep;
        } catch (...) {
            break;
        }
        if (!self || !self->m_ledger.isCurrent(session) || !self->isConfigured()) {
            break;
        }
        std::optional<PortfolioSummary> portfolio;
        std::exception_ptr failure;
        try {
            // The range is read anew for each re-read, and the number of trend points is derived
            // from that same text.
            const QString range = self->m_preferences.dashboardRange;
            auto read = client->portfolio(range, trendPoints(range), token);
            PortfolioSummary answer = co_await read;
            portfolio = std::move(answer);
        } catch (...) {
            failure = std::current_exception();
        }
        // Tested before the failure is looked at, so a read that was cancelled is not taken for an
        // error.
        if (!self || !self->m_ledger.isCurrent(session) || token.isCancelled()) {
            break;
        }
        if (failure) {
            // Waiting cannot mend a rejected sign-in, so this failure alone is shown and ends the
            // follow-up.
            if (isNotAuthenticated(failure)) {
                self->setSessionRejected(true);
                self->setConnectionState(ConnectionState::failed);
                self->setErrorMessage(messageOf(failure));
                break;
            }
            // Anything else: the next re-read tries again.
            continue;
        }
        // Worked out before the portfolio is moved from on the next line.
        const bool settled = hasSettled(*portfolio);
        self->m_dashboard.takePortfolio(std::move(*portfolio));
        self->publishDashboardSnapshot();
        self->setConnectionState(ConnectionState::connected);
        if (settled) {
            // An error message stays up until the portfolio has settled; a re-read that has not
            // settled leaves it in place.
            self->setErrorMessage(std::nullopt);
            break;
        }
    }
    if (self) {
        // The breaks above lead here too, so the slot is handed back however the loop ended,
        // unless the model is gone.
        self->m_ledger.finishFollowUp(id);
    }
}

// --- live data ----------------------------------------------------------------------------------------

QCoro::Task<int> AppModel::fetchLiveDataProgressively(QPointer<AppModel> self, QList<PelorinProject> projects,
                                                      std::shared_ptr<PelorinAPIClient> client, quint64 session,
                                                      CancelToken token)
{
    QHash<QString, PortfolioProject> rows;
    if (const std::optional<PortfolioSummary>& portfolio = self->m_dashboard.portfolio()) {
        for (const PortfolioProject& row : portfolio->projects) {
            // If a project has several rows, the first one counts.
            if (!rows.contains(row.projectID)) {
                rows.insert(row.projectID, row);
            }
        }
    }
    // All requests are built before the first suspension, so self needs no check here. A project
    // without a portfolio row is still requested, with an empty row.
    QList<ProjectLiveDataRequest> requests;
    requests.reserve(projects.size());
    for (const PelorinProject& project : projects) {
        std::optional<PortfolioProject> row;
        if (rows.contains(project.id)) {
            row = rows.value(project.id);
        }
        requests.append(ProjectLiveDataRequest::make(project, row, self->preferredMetricKey(project.id)));
    }

    // Shared by the handler and this coroutine, which reads the count once loading has ended. A
    // plain int is enough, as outcomes arrive on the main thread.
    auto failures = std::make_shared<int>(0);
    // Outcomes arrive one by one on the main thread; those of a moved session change nothing.
    ProjectLiveDataLoader::OutcomeHandler onOutcome = [self, session, failures](const ProjectLiveDataOutcome& outcome) {
        if (!self || !self->m_ledger.isCurrent(session)) {
            return;
        }
        // A project that failed is only counted; nothing is written for it to the dashboard.
        if (!outcome.liveData) {
            ++*failures;
            return;
        }
        self->m_dashboard.takeLiveData(outcome.projectID, *outcome.liveData);
        // Published after each outcome, so projects appear as they arrive instead of waiting for
        // the slowest.
        self->publishDashboardSnapshot();
    };
    // The reads get a raw pointer; the client parameter of this coroutine keeps the client alive
    // until the load has been awaited.
    auto reads = std::make_shared<ProjectLiveDataReads>(client.get());
    auto load =
        ProjectLiveDataLoader::load(std::move(requests), reads, 2, {}, std::move(onOutcome), token, &self->m_timers);
    co_await load;
    co_return *failures;
}

} // namespace pelorin
