#include "live/LiveStore.h"

#include "client/PelorinAPIClient.h"
#include "client/PelorinAPIError.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/Sleep.h"
#include "core/TimerSource.h"
#include "live/LiveReads.h"
#include "live/LiveTrafficRequest.h"
#include "live/RealtimeEvent.h"
#include "live/WorkReads.h"
#include "platform/SystemLog.h"
#include "platform/WakeMonitor.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <algorithm>
#include <coroutine>

namespace pelorin {

namespace {

using std::chrono::milliseconds;

// Resumes on the next turn of the event loop, so a task started with no delay still runs
// asynchronously, never inside the call that scheduled it.
struct NextTurn
{
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// Ends a read whose store went away while it waited for the service.
void checkAlive(const QPointer<LiveStore>& self)
{
    if (!self) {
        throw Cancelled();
    }
}

QString messageOf(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error)) {
        return own->message();
    }
    return QString::fromUtf8(error.what());
}

bool systemReportsOffline()
{
    static const bool loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    const QNetworkInformation* information = QNetworkInformation::instance();
    return loaded && information && information->reachability() == QNetworkInformation::Reachability::Disconnected;
}

template <class T, class Key> void sortStableBy(QList<T>& list, Key key, bool descending)
{
    std::stable_sort(list.begin(), list.end(),
                     [&](const T& a, const T& b) { return descending ? key(b) < key(a) : key(a) < key(b); });
}

RealtimeStream userStream(const QString& id)
{
    return RealtimeStream{QStringLiteral("user"), id};
}

RealtimeStream projectStream(const QString& id)
{
    return RealtimeStream{QStringLiteral("project"), id};
}

} // namespace

// --- constants -------------------------------------------------------------------------------------

const QList<LiveStore::Read>& LiveStore::allReads()
{
    static const QList<Read> reads{Read::live, Read::today, Read::activity, Read::notes, Read::work};
    return reads;
}

std::chrono::milliseconds LiveStore::minimumGap(Read read)
{
    switch (read) {
    case Read::live:
        return milliseconds(10'000);
    case Read::activity:
        return milliseconds(1'000);
    case Read::today:
    case Read::notes:
    case Read::work:
        break;
    }
    return milliseconds(5'000);
}

const QMap<QString, QSet<QString>>& LiveStore::wantedHints()
{
    static const QMap<QString, QSet<QString>> hints{
        {QStringLiteral("project"), {QStringLiteral("live_traffic")}},
        {QStringLiteral("user"),
         {QStringLiteral("pelorin_portfolio_kpis_updated"), QStringLiteral("pelorin_project_changed")}},
    };
    return hints;
}

// --- construction ----------------------------------------------------------------------------------

std::unique_ptr<LiveStore> LiveStore::make(std::shared_ptr<PelorinAPIClient> client, QString userID,
                                           Environment environment)
{
    Clock& clock = environment.clock ? *environment.clock : Clock::system();
    TimerSource& timers = environment.timers ? *environment.timers : TimerSource::system();
    SystemLog& log = environment.log ? *environment.log : SystemLog::system();
    // The maker runs at every attempt; the store keeps the client alive as long as the connection.
    QPointer<PelorinAPIClient> weakClient = client.get();
    auto makeRequest = [weakClient] {
        if (!weakClient) {
            throw Cancelled();
        }
        return RealtimeConnection::Request::fromClientRequest(weakClient->realtimeRequest());
    };
    auto connection = std::make_unique<RealtimeConnection>(wantedHints(), std::move(makeRequest), timers, clock, log);
    return std::make_unique<LiveStore>(std::move(client), std::move(userID), std::move(connection),
                                       std::move(environment));
}

std::unique_ptr<LiveStore> LiveStore::make(std::shared_ptr<PelorinAPIClient> client, QString userID)
{
    return make(std::move(client), std::move(userID), Environment{});
}

LiveStore::LiveStore(std::shared_ptr<PelorinAPIClient> client, QString userID,
                     std::unique_ptr<RealtimeConnection> connection)
    : LiveStore(std::move(client), std::move(userID), std::move(connection), Environment{})
{}

LiveStore::LiveStore(std::shared_ptr<PelorinAPIClient> client, QString userID,
                     std::unique_ptr<RealtimeConnection> connection, Environment environment)
    : m_client(std::move(client)), m_connection(std::move(connection)), m_userID(std::move(userID)),
      m_clock(environment.clock ? *environment.clock : Clock::system()),
      m_timers(environment.timers ? *environment.timers : TimerSource::system()),
      m_isOffline(std::move(environment.isOffline)), m_wakeSource(environment.wakeMonitor)
{
    QPointer<LiveStore> self = this;
    m_connection->onEvent = [self](const RealtimeEvent& event) {
        if (self) {
            self->handle(event);
        }
    };
    m_connection->onStateChange = [self](const RealtimeConnection::State& state) {
        if (self) {
            self->connectionStateChanged(state);
        }
    };
}

LiveStore::~LiveStore()
{
    // The connection outlives this body by a moment: nothing it reports may reach a half-destroyed store.
    m_connection->onEvent = nullptr;
    m_connection->onStateChange = nullptr;
    QObject::disconnect(m_wakeObserver);
    if (m_ticker) {
        m_ticker->cancel();
    }
    for (auto& [read, source] : m_scheduled) {
        source.cancel();
    }
    m_lifetime.cancel();
}

// --- lifecycle -------------------------------------------------------------------------------------

void LiveStore::setProjects(QList<QString> projectIDs)
{
    QSet<QString> removed;
    for (const auto& id : std::as_const(m_projectIDs)) {
        if (!projectIDs.contains(id)) {
            removed.insert(id);
        }
    }
    m_projectIDs = std::move(projectIDs);
    if (!removed.isEmpty()) {
        forget(removed);
    }
    QList<RealtimeStream> streams{userStream(m_userID)};
    for (const auto& id : std::as_const(m_projectIDs)) {
        streams.append(projectStream(id));
    }
    m_connection->setDesiredStreams(std::move(streams));
    if (!m_link.is<Link::Stopped>()) {
        schedule(Read::live, false);
    }
}

void LiveStore::resume(std::optional<QString> activityCursor)
{
    if (m_activityCursor || !activityCursor || activityCursor->isEmpty()) {
        return;
    }
    m_activityCursor = std::move(activityCursor);
    m_resumedCursor = true;
}

void LiveStore::start(QList<QString> projectIDs)
{
    setProjects(std::move(projectIDs));
    if (!m_link.is<Link::Stopped>()) {
        return;
    }
    assign(m_link, Link::connecting(), &LiveStore::linkChanged);
    if (!m_connection->running()) {
        m_connection->start();
    }
    startTicker();
    QObject::disconnect(m_wakeObserver);
    WakeMonitor* monitor = m_wakeSource;
    if (!monitor) {
        if (!m_systemWakeMonitor) {
            m_systemWakeMonitor = WakeMonitor::createSystem();
        }
        monitor = m_systemWakeMonitor.get();
    }
    // Delivered through the event loop on the main thread; ends with the store as the context object.
    m_wakeObserver = connect(monitor, &WakeMonitor::didWake, this, &LiveStore::refreshAll, Qt::QueuedConnection);
    scheduleAll(false);
}

void LiveStore::stop()
{
    m_connection->stop();
    if (m_ticker) {
        m_ticker->cancel();
        m_ticker.reset();
    }
    for (auto& [read, source] : m_scheduled) {
        source.cancel();
    }
    m_scheduled.clear();
    QObject::disconnect(m_wakeObserver);
    m_wakeObserver = {};
    assign(m_link, Link::stopped(), &LiveStore::linkChanged);
    // A read still running after sign-out must not announce anything for the old session.
    onNewActivity = nullptr;
    onActivityCursor = nullptr;
    onNewWork = nullptr;
    onNewNotes = nullptr;
}

void LiveStore::refreshAll()
{
    m_connection->reconnectIfIdle();
    scheduleAll(true);
}

// --- derived values --------------------------------------------------------------------------------

int LiveStore::onlineTotal() const
{
    int total = 0;
    for (const auto& result : m_projectLive) {
        total += result.presenceCount();
    }
    return total;
}

std::optional<QDateTime> LiveStore::liveStaleSince(const QDateTime& at) const
{
    const auto found = m_lastSuccess.constFind(Read::live);
    if (found == m_lastSuccess.constEnd()) {
        return std::nullopt;
    }
    if (found->msecsTo(at) > liveStaleAfter.count()) {
        return *found;
    }
    return std::nullopt;
}

QSet<LiveStore::Read> LiveStore::reads(const QStringList& collections)
{
    static const QMap<QString, QList<Read>> table{
        {QStringLiteral("activity"), {Read::activity, Read::today}},
        {QStringLiteral("analytics_live_traffic"), {Read::live}},
        {QStringLiteral("analytics_sessions"), {Read::live}},
        {QStringLiteral("metric_events"), {Read::today}},
        {QStringLiteral("metric_snapshots"), {Read::today}},
        {QStringLiteral("semantic_interpretation"), {Read::notes}},
        {QStringLiteral("action_queue"), {Read::work}},
    };
    QSet<Read> result;
    for (const auto& name : collections) {
        for (Read read : table.value(name)) {
            result.insert(read);
        }
    }
    return result;
}

LiveStore::ReadFailure LiveStore::failure(const std::exception& error, bool machineOffline)
{
    if (const auto* transport = dynamic_cast<const TransportError*>(&error)) {
        switch (transport->code()) {
        case QNetworkReply::OperationCanceledError:
        case QNetworkReply::AuthenticationRequiredError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
            return ReadFailure::ignored;
        // The network itself went away, or the platform refused the transfer.
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::BackgroundRequestNotAllowedError:
            return ReadFailure::offline;
        default:
            return machineOffline ? ReadFailure::offline : ReadFailure::unreachable;
        }
    }
    if (const auto* api = dynamic_cast<const PelorinAPIError*>(&error)) {
        const bool serverFailed = api->kind() == PelorinAPIError::Kind::server && api->status() >= 500;
        return serverFailed ? ReadFailure::unreachable : ReadFailure::ignored;
    }
    return ReadFailure::ignored;
}

bool LiveStore::isOffline() const
{
    return m_isOffline ? m_isOffline() : systemReportsOffline();
}

// --- realtime --------------------------------------------------------------------------------------

void LiveStore::handle(const RealtimeEvent& event)
{
    const auto scheduleSet = [this](const QSet<Read>& wanted) {
        for (Read read : allReads()) {
            if (wanted.contains(read)) {
                schedule(read, false);
            }
        }
    };
    struct Visitor
    {
        LiveStore* store;
        decltype(scheduleSet)& scheduleReads;

        void operator()(const RealtimeEvent::Changed& changed) const { scheduleReads(reads(changed.collections)); }
        void operator()(const RealtimeEvent::Reload& reload) const
        {
            for (Read read : allReads()) {
                if (read != Read::live || reload.stream.scope == QLatin1StringView("project")) {
                    store->schedule(read, false);
                }
            }
        }
        void operator()(const RealtimeEvent::Hint& hint) const
        {
            if (hint.kind == QLatin1StringView("live_traffic")) {
                store->schedule(Read::live, false);
            } else if (hint.kind == QLatin1StringView("pelorin_portfolio_kpis_updated")) {
                store->schedule(Read::today, false);
            }
            scheduleReads(reads(hint.collections));
        }
        void operator()(const RealtimeEvent::Revoked& revoked) const
        {
            if (revoked.stream.scope != QLatin1StringView("project")) {
                return;
            }
            store->m_projectIDs.removeAll(revoked.stream.id);
            store->forget({revoked.stream.id});
        }
        void operator()(const RealtimeEvent::Ready&) const { store->scheduleAll(false); }
    };
    std::visit(Visitor{this, scheduleSet}, event.value);
}

void LiveStore::connectionStateChanged(const RealtimeConnection::State& state)
{
    struct Map
    {
        Link operator()(const RealtimeConnection::State::Waiting& waiting) const
        {
            return Link::retrying(QDateTime::fromMSecsSinceEpoch(waiting.retryAt, Qt::UTC));
        }
        Link operator()(const RealtimeConnection::State::Idle&) const { return Link::stopped(); }
        Link operator()(const RealtimeConnection::State::Connecting&) const { return Link::connecting(); }
        Link operator()(const RealtimeConnection::State::Connected&) const { return Link::live(); }
        Link operator()(const RealtimeConnection::State::Unauthorized&) const { return Link::signedOut(); }
    };
    assign(m_link, std::visit(Map{}, state.value), &LiveStore::linkChanged);
}

// --- scheduling ------------------------------------------------------------------------------------

void LiveStore::schedule(Read read, bool immediately)
{
    if (m_link.is<Link::Stopped>()) {
        return;
    }
    m_pending.insert(read);
    if (m_scheduled.count(read) || m_running.contains(read)) {
        return;
    }
    const milliseconds gap = minimumGap(read);
    milliseconds delay{0};
    if (!immediately) {
        const auto last = m_lastRead.constFind(read);
        if (last != m_lastRead.constEnd()) {
            const milliseconds elapsed{last->msecsTo(m_clock.now())};
            // A wall clock stepped backwards makes `elapsed` negative: wait one gap at most.
            delay = std::clamp(gap - elapsed, milliseconds(0), gap);
        }
    }
    CancelSource source;
    m_scheduled.emplace(read, source);
    waitThenRun(this, read, delay, source.token());
}

void LiveStore::scheduleAll(bool immediately)
{
    for (Read read : allReads()) {
        schedule(read, immediately);
    }
}

QCoro::Task<void> LiveStore::waitThenRun(QPointer<LiveStore> self, Read read, std::chrono::milliseconds delay,
                                         CancelToken token)
{
    if (delay > milliseconds(0)) {
        try {
            co_await sleepFor(self->m_timers, delay, token);
        } catch (const Cancelled&) {
        }
    } else {
        NextTurn turn;
        co_await turn;
    }
    if (token.isCancelled() || !self) {
        co_return;
    }
    self->m_scheduled.erase(read);
    run(self, read);
}

QCoro::Task<void> LiveStore::run(QPointer<LiveStore> self, Read read)
{
    if (!self->m_pending.remove(read)) {
        co_return;
    }
    self->m_running.insert(read);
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
        self->finishRead(read, failure);
    }
}

void LiveStore::finishRead(Read read, std::exception_ptr failure)
{
    const QDateTime now = m_clock.now();
    if (!failure) {
        m_readErrors.remove(read);
        Q_EMIT readErrorsChanged();
        m_lastSuccess.insert(read, now);
        Q_EMIT lastSuccessChanged();
        if (read == Read::live) {
            assign(m_unreachableSince, std::optional<QDateTime>(), &LiveStore::unreachableSinceChanged);
        }
    } else {
        try {
            std::rethrow_exception(failure);
        } catch (const Cancelled&) {
            // Never shown: the attempt only counts as ended.
        } catch (const std::exception& error) {
            m_readErrors.insert(read, messageOf(error));
            Q_EMIT readErrorsChanged();
            if (read == Read::live) {
                switch (LiveStore::failure(error, isOffline())) {
                case ReadFailure::unreachable:
                    if (!m_unreachableSince) {
                        assign(m_unreachableSince, std::optional<QDateTime>(now), &LiveStore::unreachableSinceChanged);
                    }
                    break;
                case ReadFailure::offline:
                    assign(m_unreachableSince, std::optional<QDateTime>(), &LiveStore::unreachableSinceChanged);
                    break;
                case ReadFailure::ignored:
                    break;
                }
            }
        } catch (...) {
        }
    }
    m_running.remove(read);
    m_lastRead.insert(read, now);
    Q_EMIT lastReadChanged();
    if (m_pending.contains(read)) {
        schedule(read, false);
    }
}

void LiveStore::startTicker()
{
    if (m_ticker) {
        m_ticker->cancel();
    }
    m_ticker.emplace();
    runTicker(this, m_ticker->token());
}

QCoro::Task<void> LiveStore::runTicker(QPointer<LiveStore> self, CancelToken token)
{
    while (self && !token.isCancelled()) {
        // Two seconds after the next whole minute; never at once.
        const qint64 now = self->m_clock.nowMilliseconds();
        const qint64 minuteStart = now - ((now % 60'000) + 60'000) % 60'000;
        const milliseconds delay{minuteStart + 60'000 + 2'000 - now};
        try {
            co_await sleepFor(self->m_timers, delay, token);
        } catch (const Cancelled&) {
        }
        if (token.isCancelled() || !self) {
            co_return;
        }
        self->tick();
    }
}

void LiveStore::tick()
{
    schedule(Read::live, false);
    const milliseconds threshold = m_link.is<Link::Live>() ? staleWhileLive : staleOtherwise;
    const QDateTime now = m_clock.now();
    for (Read read : {Read::today, Read::activity, Read::notes, Read::work}) {
        const auto last = m_lastRead.constFind(read);
        if (last == m_lastRead.constEnd()) {
            schedule(read, false);
            continue;
        }
        const qint64 age = last->msecsTo(now);
        // A negative age means the wall clock went back: count the kind as stale rather than stall it.
        if (age >= threshold.count() || age < 0) {
            schedule(read, false);
        }
    }
}

// --- forgetting ------------------------------------------------------------------------------------

void LiveStore::forget(const QSet<QString>& projectIDs)
{
    ProjectLive live = m_projectLive;
    live.removeIf([&](const auto& entry) { return projectIDs.contains(entry.key()); });
    assign(m_projectLive, std::move(live), &LiveStore::projectLiveChanged);
    m_minutes.forget(projectIDs);
    Q_EMIT minutesChanged();
    m_activity.removeIf([&](const ActivityEvent& event) { return projectIDs.contains(event.projectID); });
    Q_EMIT activityChanged();
    m_notes.removeIf([&](const NimbraNote& note) { return projectIDs.contains(note.projectID); });
    Q_EMIT notesChanged();
    m_work.removeIf([&](const WorkItem& item) { return projectIDs.contains(item.projectID); });
    Q_EMIT workChanged();
}

void LiveStore::recordMinutes(const ProjectLive& results, const QDateTime& now, bool overwrite)
{
    m_minutes.record(results, now, overwrite);
    Q_EMIT minutesChanged();
}

// --- the reads -------------------------------------------------------------------------------------

QCoro::Task<void> LiveStore::readLive(QPointer<LiveStore> self)
{
    const QList<QString> projectIDs = self->m_projectIDs;
    if (projectIDs.isEmpty()) {
        self->assign(self->m_projectLive, ProjectLive(), &LiveStore::projectLiveChanged);
        co_return;
    }
    const QDateTime now = self->m_clock.now();
    const LiveTrafficRequest request = LiveTrafficRequest::board(now);
    const LiveTrafficBatchResult answer =
        co_await LiveReads::liveTraffic(self->m_client.get(), projectIDs, request, self->m_lifetime.token());
    checkAlive(self);
    // Projects removed while the answer was on the way are dropped.
    ProjectLive live = answer.results;
    live.removeIf([&](const auto& entry) { return !self->m_projectIDs.contains(entry.key()); });
    self->assign(self->m_projectLive, live, &LiveStore::projectLiveChanged);
    self->recordMinutes(live, now, true);
    const auto columns = self->m_minutes.columns(std::nullopt, now, minuteColumns);
    const bool missing = std::any_of(columns.begin(), columns.end(), [](const auto& column) { return !column; });
    if (missing) {
        co_await backfillMinutes(self, projectIDs, now);
    }
}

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
        self->recordMinutes(results, now, false);
    }
}

QCoro::Task<void> LiveStore::readToday(QPointer<LiveStore> self)
{
    PortfolioToday today = co_await LiveReads::portfolioToday(self->m_client.get(), LiveReads::systemTimeZoneID(),
                                                              self->m_lifetime.token());
    checkAlive(self);
    self->assign(self->m_today, std::optional<PortfolioToday>(std::move(today)), &LiveStore::todayChanged);
}

QCoro::Task<void> LiveStore::readActivity(QPointer<LiveStore> self)
{
    for (;;) {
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
                self->m_resumedCursor = false;
                collected.append(page.events);
                if (page.cursor && !page.cursor->isEmpty()) {
                    self->m_activityCursor = page.cursor;
                    if (auto report = self->onActivityCursor) {
                        report(*page.cursor);
                        checkAlive(self);
                    }
                }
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
        if (restart) {
            continue;
        }
        self->mergeActivity(collected, startedWithCursor);
        co_return;
    }
}

void LiveStore::mergeActivity(const QList<ActivityEvent>& collected, bool report)
{
    QSet<QString> known;
    for (const auto& event : std::as_const(m_activity)) {
        known.insert(event.id);
    }
    QList<ActivityEvent> fresh;
    for (const auto& event : collected) {
        // Also drops an event that two pages both carried.
        if (!known.contains(event.id)) {
            known.insert(event.id);
            fresh.append(event);
        }
    }
    if (fresh.isEmpty()) {
        return;
    }
    QList<ActivityEvent> merged = fresh + m_activity;
    sortStableBy(
        merged, [](const ActivityEvent& event) { return event.occurredAt; }, true);
    if (merged.size() > activityLimit) {
        merged.resize(activityLimit);
    }
    assign(m_activity, std::move(merged), &LiveStore::activityChanged);
    if (report) {
        sortStableBy(
            fresh, [](const ActivityEvent& event) { return event.occurredAt; }, true);
        if (auto callback = onNewActivity) {
            callback(fresh);
        }
    }
}

QCoro::Task<void> LiveStore::readNotes(QPointer<LiveStore> self)
{
    const QSet<QString> current(self->m_projectIDs.cbegin(), self->m_projectIDs.cend());
    QList<NimbraNote> answer = co_await LiveReads::nimbraNotes(self->m_client.get(), self->m_lifetime.token());
    checkAlive(self);
    QList<NimbraNote> list;
    for (auto& note : answer) {
        // A project that left while the answer was on the way stays forgotten.
        if (current.contains(note.projectID) && self->m_projectIDs.contains(note.projectID)) {
            list.append(std::move(note));
        }
    }
    sortStableBy(
        list, [](const NimbraNote& note) { return note.anchoredAt; }, true);
    QSet<QString> known;
    for (const auto& note : std::as_const(self->m_notes)) {
        known.insert(note.id);
    }
    QList<NimbraNote> fresh;
    for (const auto& note : std::as_const(list)) {
        if (!known.contains(note.id)) {
            fresh.append(note);
        }
    }
    self->assign(self->m_notes, std::move(list), &LiveStore::notesChanged);
    const bool report = self->m_notesBaselineRead && !fresh.isEmpty();
    self->m_notesBaselineRead = true;
    if (report) {
        if (auto callback = self->onNewNotes) {
            callback(fresh);
        }
    }
}

namespace {

struct WorkGathering
{
    QList<WorkItem> items;
    int failed = 0;
};

// One project's queue; a failure only counts, its error is dropped.
QCoro::Task<void> gatherWork(QPointer<PelorinAPIClient> client, QString projectID, int limit, CancelToken token,
                             std::shared_ptr<WorkGathering> gathering)
{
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
    children.reserve(projectIDs.size());
    for (const auto& id : projectIDs) {
        children.push_back(gatherWork(self->m_client.get(), id, workPageSize, self->m_lifetime.token(), gathering));
    }
    for (auto& child : children) {
        co_await child;
    }
    checkAlive(self);
    if (!projectIDs.isEmpty() && gathering->failed == projectIDs.size()) {
        throw PelorinAPIError(PelorinAPIError::Kind::invalidResponse);
    }
    QList<WorkItem> kept;
    for (const auto& item : std::as_const(gathering->items)) {
        // A project that left while its queue was on the way stays forgotten.
        if (item.isApprovable() && self->m_projectIDs.contains(item.projectID)) {
            kept.append(item);
        }
    }
    sortStableBy(
        kept, [](const WorkItem& item) { return item.createAt.value_or(0); }, false);
    QList<WorkItem> fresh;
    for (const auto& item : std::as_const(kept)) {
        if (!self->m_seenWork.contains(item.id)) {
            fresh.append(item);
        }
        self->m_seenWork.insert(item.id);
    }
    self->assign(self->m_work, std::move(kept), &LiveStore::workChanged);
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
    return performAction(this, action, std::move(item));
}

QCoro::Task<void> LiveStore::performAction(QPointer<LiveStore> self, WorkAction action, WorkItem item)
{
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
            self->m_workActions.remove(id);
            Q_EMIT self->workActionsChanged();
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    self->m_work.removeIf([&](const WorkItem& held) { return held.id == id; });
    Q_EMIT self->workChanged();
    self->schedule(Read::work, true);
    self->m_workActions.remove(id);
    Q_EMIT self->workActionsChanged();
}

} // namespace pelorin
