/*
 * Keeps one user's live data current by turning realtime events, project changes and wake signals
 * into read requests, and by recording how each read ended. The handlers installed in the
 * constructor pass connection events to handle() and link states to connectionStateChanged(); the
 * scheduler decides when a requested read runs and calls runRead() for it. Results end in
 * recordOutcome(), which keeps the error, success and outage fields that the stale and unreachable
 * answers rest on. Requests count only between start() and stop(), and the project list decides
 * both the subscribed streams and whose data is kept.
 */
#include "live/LiveStore.h"

#include "client/PelorinAPIClient.h"
#include "client/PelorinAPIError.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/Overloaded.h"
#include "core/TimerSource.h"
#include "live/LiveMerge.h"
#include "live/LiveReadScheduler.h"
#include "live/LogCategories.h"
#include "live/RealtimeEvent.h"
#include "platform/WakeMonitor.h"

#include <QNetworkInformation>

namespace pelorin {

namespace {

using std::chrono::milliseconds;

// Only a definite Disconnected counts as offline. Without a usable backend, or with reachability
// unknown or merely local, the answer is false, so a failed read is then blamed on the server and
// not on this machine.
bool systemReportsOffline()
{
    // The backend is loaded at the first call and the result kept for the life of the process; a
    // failed load is not tried again.
    static const bool loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    const QNetworkInformation* information = QNetworkInformation::instance();
    return loaded && information && information->reachability() == QNetworkInformation::Reachability::Disconnected;
}

// The scope strings here and in projectStream() must match the keys of wantedHints() and the
// "project" comparisons in handle().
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
    // handle() walks this list instead of the QSet it is given, because a QSet has no stable
    // order.
    static const QList<Read> reads{Read::live, Read::today, Read::activity, Read::notes, Read::work};
    return reads;
}

std::chrono::milliseconds LiveStore::minimumGap(Read read)
{
    // There is no default, so a compiler that checks enum switches can point out a new kind; until
    // it gets a case it would take the 5 seconds below.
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

QString LiveStore::nameOf(Read read)
{
    switch (read) {
    case Read::live:
        return QStringLiteral("live");
    case Read::today:
        return QStringLiteral("today");
    case Read::activity:
        return QStringLiteral("activity");
    case Read::notes:
        return QStringLiteral("notes");
    case Read::work:
        return QStringLiteral("work");
    }
    return QString();
}

const QMap<QString, QSet<QString>>& LiveStore::wantedHints()
{
    // handle() gives "live_traffic" and "pelorin_portfolio_kpis_updated" a read of their own.
    // "pelorin_project_changed" has no such branch and acts only through the collections its hint
    // names.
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
    // Resolved here for the connection and again, by the same rule, in the constructor, so that
    // connection and store run on the same clock and timers.
    Clock& clock = environment.clock ? *environment.clock : Clock::system();
    TimerSource& timers = environment.timers ? *environment.timers : TimerSource::system();
    // The maker runs at every attempt; the store keeps the client alive as long as the connection.
    QPointer<PelorinAPIClient> weakClient = client.get();
    // The QPointer turns null when the client is destroyed; an attempt made after that ends as
    // Cancelled instead of touching a dead object.
    auto makeRequest = [weakClient] {
        if (!weakClient) {
            throw Cancelled();
        }
        return RealtimeConnection::Request::fromClientRequest(weakClient->realtimeRequest());
    };
    auto connection = std::make_unique<RealtimeConnection>(wantedHints(), std::move(makeRequest), timers, clock);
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
    // The handlers hold a QPointer and not `this`, and runRead() is static and takes it too, so a
    // read that resumes after the store is gone can notice that.
    QPointer<LiveStore> self = this;
    m_scheduler =
        std::make_unique<LiveReadScheduler>(m_clock, m_timers, [self](Read read) { return runRead(self, read); });
    m_scheduler->onReadEnded = [self](Read read, const QDateTime& at) {
        if (self) {
            self->m_lastRead.insert(read, at);
            Q_EMIT self->lastReadChanged();
        }
    };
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

// The QPointers held by handlers and reads turn null only in QObject's own destructor, after this
// body and the members' destruction. The handlers are therefore cleared by hand, and whatever
// reacts to the cancel at the end still sees a store, but one whose m_scheduler is already null.
LiveStore::~LiveStore()
{
    // The connection outlives this body by a moment: nothing it reports may reach a half-destroyed store.
    m_connection->onEvent = nullptr;
    m_connection->onStateChange = nullptr;
    QObject::disconnect(m_wakeObserver);
    m_scheduler.reset();
    m_lifetime.cancel();
}

// --- lifecycle -------------------------------------------------------------------------------------

void LiveStore::setProjects(QList<QString> projectIDs)
{
    // Compared before the list is replaced: going from {a, b} to {b, c} forgets only a, and a mere
    // reordering forgets nothing.
    QSet<QString> removed;
    for (const auto& id : std::as_const(m_projectIDs)) {
        if (!projectIDs.contains(id)) {
            removed.insert(id);
        }
    }
    // Replaced before forget(), whose signals may lead listeners to read projectIDs().
    m_projectIDs = std::move(projectIDs);
    if (!removed.isEmpty()) {
        forget(removed);
    }
    // The connection gets the whole list and not a difference. The user's own stream is in it even
    // when there are no projects.
    QList<RealtimeStream> streams{userStream(m_userID)};
    for (const auto& id : std::as_const(m_projectIDs)) {
        streams.append(projectStream(id));
    }
    m_connection->setDesiredStreams(std::move(streams));
    // Taken only while started.
    m_scheduler->request(Read::live, false);
}

void LiveStore::resume(std::optional<QString> activityCursor)
{
    // A cursor already held wins over a stored one, which would be older or equal at best, and an
    // empty string counts as no cursor.
    if (m_activityCursor || !activityCursor || activityCursor->isEmpty()) {
        return;
    }
    m_activityCursor = std::move(activityCursor);
    m_resumedCursor = true;
}

void LiveStore::start(QList<QString> projectIDs)
{
    // On a running store this is all that start() does. On a stopped one the live read requested
    // inside is not taken, and the requestAll() at the end makes up for it.
    setProjects(std::move(projectIDs));
    if (m_scheduler->isStarted()) {
        return;
    }
    m_scheduler->start();
    // Set before the connection starts, so that a state it reports while starting is not
    // overwritten by "connecting".
    setLink(Link::connecting());
    if (!m_connection->running()) {
        m_connection->start();
    }
    // Drops an earlier observer first; with two of them, one wake would run refreshAll() twice.
    QObject::disconnect(m_wakeObserver);
    WakeMonitor* monitor = m_wakeSource;
    if (!monitor) {
        // Made once and kept through stop(), so a later start() uses the same monitor again.
        if (!m_systemWakeMonitor) {
            m_systemWakeMonitor = WakeMonitor::createSystem();
        }
        monitor = m_systemWakeMonitor.get();
    }
    // Delivered through the event loop on the main thread; ends with the store as the context object.
    m_wakeObserver = connect(monitor, &WakeMonitor::didWake, this, &LiveStore::refreshAll, Qt::QueuedConnection);
    m_scheduler->requestAll(false);
}

void LiveStore::stop()
{
    // The scheduler stops first, so anything the connection still reports while it stops can no
    // longer schedule a read. The callbacks are emptied at the end, so an owner that starts the
    // store again has to set them again.
    m_scheduler->stop();
    m_connection->stop();
    QObject::disconnect(m_wakeObserver);
    m_wakeObserver = {};
    // Needed whether or not the connection reports Idle while stopping. If it did, assign() finds
    // the same value and linkChanged is not sent twice.
    setLink(Link::stopped());
    // A read still running after sign-out must not announce anything for the old session.
    onNewActivity = nullptr;
    onActivityCursor = nullptr;
    onNewWork = nullptr;
    onNewNotes = nullptr;
}

void LiveStore::refreshAll()
{
    // An idle link does not come back by itself, so it is woken before the reads are requested.
    // The request passes true where start() and the event handlers pass false.
    m_connection->reconnectIfIdle();
    m_scheduler->requestAll(true);
}

// --- the scheduler's bookkeeping ----------------------------------------------------------------------

const QSet<LiveStore::Read>& LiveStore::pendingReads() const
{
    return m_scheduler->pending();
}

const QSet<LiveStore::Read>& LiveStore::runningReads() const
{
    return m_scheduler->running();
}

bool LiveStore::isWaiting(Read read) const
{
    return m_scheduler->isWaiting(read);
}

// --- derived values --------------------------------------------------------------------------------

int LiveStore::onlineTotal() const
{
    // A project without a result yet adds nothing, so the total is 0 until the first live read
    // brings data.
    int total = 0;
    for (const auto& result : m_projectLive) {
        total += result.presenceCount();
    }
    return total;
}

// With a last success at 12:00:00.000 the result is 12:03:00.001: the limit of 180'000 ms plus the
// one that makes it "more than".
std::optional<QDateTime> LiveStore::liveStaleFrom(const ReadTimes& lastSuccess)
{
    const auto found = lastSuccess.constFind(Read::live);
    if (found == lastSuccess.constEnd()) {
        return std::nullopt;
    }
    // Stale once strictly more than the limit has passed; times are whole milliseconds.
    return found->addMSecs(liveStaleAfter.count() + 1);
}

std::optional<QDateTime> LiveStore::liveStaleSince(const ReadTimes& lastSuccess, const QDateTime& at)
{
    // Built on liveStaleFrom() so that both agree to the millisecond. After a success at
    // 12:00:00.000, 12:03:00.000 gives nothing and 12:03:00.001 gives 12:00:00.000, the time of
    // the success and not of the threshold.
    const std::optional<QDateTime> from = liveStaleFrom(lastSuccess);
    if (!from || at < *from) {
        return std::nullopt;
    }
    return lastSuccess.value(Read::live);
}

QSet<LiveStore::Read> LiveStore::reads(const QStringList& collections)
{
    // An unknown collection yields an empty list and so no read. Overlaps merge in the set:
    // "activity" with "metric_events" gives activity and today, each once.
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

// Sorts by the exception's dynamic type. Only transport errors and server errors from 500 up say
// something about reachability; whatever else is thrown is ignored and neither starts nor ends an
// outage.
LiveStore::ReadFailure LiveStore::failure(const std::exception& error, bool machineOffline)
{
    if (const auto* transport = dynamic_cast<const TransportError*>(&error)) {
        switch (transport->code()) {
        // A cancelled transfer or a demand for credentials does not show that the server is away.
        case QNetworkReply::OperationCanceledError:
        case QNetworkReply::AuthenticationRequiredError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
            return ReadFailure::ignored;
        // The network itself went away, or the platform refused the transfer.
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::BackgroundRequestNotAllowedError:
            return ReadFailure::offline;
        default:
            // The machine's own state matters only here: the same refused connection is "offline"
            // without a network and "unreachable" with one.
            return machineOffline ? ReadFailure::offline : ReadFailure::unreachable;
        }
    }
    if (const auto* api = dynamic_cast<const PelorinAPIError*>(&error)) {
        // A 503 counts as unreachable. A 404 is ignored, because a server that answers so is up.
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
    LiveReadScheduler& scheduler = *m_scheduler;
    const auto requestAll = [&scheduler](const QSet<Read>& wanted) {
        for (Read read : allReads()) {
            if (wanted.contains(read)) {
                scheduler.request(read, false);
            }
        }
    };
    // Each alternative has its own branch and there is no catch-all, so a new kind of event does
    // not compile until it is handled here.
    std::visit(Overloaded{
                   [&](const RealtimeEvent::Changed& changed) { requestAll(reads(changed.collections)); },
                   [&](const RealtimeEvent::Reload& reload) {
                       // A reload of a project stream requests all five kinds; one of the user
                       // stream leaves out live traffic.
                       for (Read read : allReads()) {
                           if (read != Read::live || reload.stream.scope == QLatin1StringView("project")) {
                               scheduler.request(read, false);
                           }
                       }
                   },
                   [&](const RealtimeEvent::Hint& hint) {
                       // The kind and the collections are judged separately, so one hint may
                       // request the same read twice, as "live_traffic" with "analytics_sessions"
                       // does; the scheduler coalesces such requests.
                       if (hint.kind == QLatin1StringView("live_traffic")) {
                           scheduler.request(Read::live, false);
                       } else if (hint.kind == QLatin1StringView("pelorin_portfolio_kpis_updated")) {
                           scheduler.request(Read::today, false);
                       }
                       requestAll(reads(hint.collections));
                   },
                   [&](const RealtimeEvent::Revoked& revoked) {
                       if (revoked.stream.scope != QLatin1StringView("project")) {
                           return;
                       }
                       // Taken off the list before forget() announces the removals, so listeners
                       // no longer find the project there. Revoking a stream of another scope
                       // changes nothing here.
                       m_projectIDs.removeAll(revoked.stream.id);
                       forget({revoked.stream.id});
                   },
                   [&](const RealtimeEvent::Ready&) { scheduler.requestAll(false); },
               },
               event.value);
}

void LiveStore::connectionStateChanged(const RealtimeConnection::State& state)
{
    using State = RealtimeConnection::State;
    setLink(std::visit(Overloaded{
                           [](const State::Waiting& waiting) {
                               // retryAt is in milliseconds since the epoch. A repeated report
                               // with the same time makes an equal Link, so no signal follows.
                               return Link::retrying(QDateTime::fromMSecsSinceEpoch(waiting.retryAt, Qt::UTC));
                           },
                           [](const State::Idle&) { return Link::stopped(); },
                           [](const State::Connecting&) { return Link::connecting(); },
                           [](const State::Connected&) { return Link::live(); },
                           [](const State::Unauthorized&) { return Link::signedOut(); },
                       },
                       state.value));
}

void LiveStore::setLink(Link link)
{
    // The scheduler is told first, and even when the link stays the same, so that listeners of
    // linkChanged find it up to date. Every state other than Live counts as not live.
    m_scheduler->setLinkLive(link.is<Link::Live>());
    assign(m_link, std::move(link), &LiveStore::linkChanged);
}

// --- outcomes ------------------------------------------------------------------------------------

void LiveStore::recordOutcome(Read read, const std::exception_ptr& failure)
{
    const QDateTime now = m_clock.now();
    if (!failure) {
        if (m_readErrors.contains(read)) {
            qCInfo(lcLive, "the %s read works again", qUtf8Printable(nameOf(read)));
        }
        m_readErrors.remove(read);
        // Forgetting the logged line lets the same failure be logged again if it returns after a
        // success.
        m_loggedReadFailures.remove(read);
        Q_EMIT readErrorsChanged();
        m_lastSuccess.insert(read, now);
        Q_EMIT lastSuccessChanged();
        // Only the live read feeds the outage watch; a success of another kind does not end an
        // outage.
        if (read == Read::live) {
            assign(m_unreachableSince, std::optional<QDateTime>(), &LiveStore::unreachableSinceChanged);
        }
    } else {
        try {
            // Rethrown to get at the exception's type. The Cancelled handler comes before the
            // general one, so a cancelled read leaves the errors, the log and the outage time as
            // they were.
            std::rethrow_exception(failure);
        } catch (const Cancelled&) {
            // Never shown: the attempt only counts as ended.
        } catch (const std::exception& error) {
            // Two texts for two readers: the message goes to readErrors(), the other line to the
            // log, where it also serves to recognise a repeated failure.
            const QString message = messageOf(error);
            const QString logged = loggedFailure(error, m_client ? m_client->host() : QString());
            // Once per failure, not once per minute while it lasts.
            if (m_loggedReadFailures.value(read) != logged) {
                qCWarning(lcLive, "the %s read failed: %s", qUtf8Printable(nameOf(read)), qUtf8Printable(logged));
                m_loggedReadFailures.insert(read, logged);
            }
            m_readErrors.insert(read, message);
            Q_EMIT readErrorsChanged();
            if (read == Read::live) {
                // The class name is needed because the parameter `failure` hides the static
                // function of that name.
                switch (LiveStore::failure(error, isOffline())) {
                case ReadFailure::unreachable:
                    // Keeps the start of the outage: reads failing at 10:00 and 10:01 leave it at
                    // 10:00.
                    if (!m_unreachableSince) {
                        assign(m_unreachableSince, std::optional<QDateTime>(now), &LiveStore::unreachableSinceChanged);
                    }
                    break;
                case ReadFailure::offline:
                    // Without a network nothing can be said about the server, so the outage ends
                    // here and a later unreachable read starts a new one.
                    assign(m_unreachableSince, std::optional<QDateTime>(), &LiveStore::unreachableSinceChanged);
                    break;
                case ReadFailure::ignored:
                    break;
                }
            }
        } catch (...) {
        }
    }
}

// --- forgetting ------------------------------------------------------------------------------------

void LiveStore::forget(const QSet<QString>& projectIDs)
{
    // Works on a copy because assign() has to compare old and new; removing in place would leave
    // it no difference to announce. The lists below are changed in place and announced without a
    // comparison.
    ProjectLive live = m_projectLive;
    live.removeIf([&](const auto& entry) { return projectIDs.contains(entry.key()); });
    assign(m_projectLive, std::move(live), &LiveStore::projectLiveChanged);
    m_minutes.forget(projectIDs);
    Q_EMIT minutesChanged();
    m_activity.removeIf([&](const ActivityEvent& event) { return projectIDs.contains(event.projectID); });
    Q_EMIT activityChanged();
    m_notes.removeIf([&](const NimbraNote& note) { return projectIDs.contains(note.projectID); });
    Q_EMIT notesChanged();
    // m_seenWork keeps the ids of removed items, so an item that comes back with its project does
    // not count as new.
    m_work.removeIf([&](const WorkItem& item) { return projectIDs.contains(item.projectID); });
    Q_EMIT workChanged();
}

void LiveStore::recordMinutes(const ProjectLive& results, const QDateTime& now, bool overwrite)
{
    // Announced after every call, since nothing here compares the history before and after.
    m_minutes.record(results, now, overwrite);
    Q_EMIT minutesChanged();
}

} // namespace pelorin
