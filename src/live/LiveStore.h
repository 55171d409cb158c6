#pragma once

#include "core/CancelToken.h"
#include "live/ActivityEvent.h"
#include "live/LiveMinuteHistory.h"
#include "live/LiveTrafficResult.h"
#include "live/NimbraNote.h"
#include "live/PortfolioToday.h"
#include "live/RealtimeConnection.h"
#include "live/WorkAction.h"
#include "live/WorkItem.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

namespace pelorin {

class Clock;
class LiveReadScheduler;
class PelorinAPIClient;
class TimerSource;
class WakeMonitor;
struct RealtimeEvent;

// Everything live that the menu bar, the popover and the notifications show: live traffic and the
// minute history per project, today's figures, activity, the assistant's notes and the work waiting
// for approval. Five kinds of read, each scheduled on its own, coalesced and kept apart by a minimum
// gap; the realtime connection, a minute ticker and the system's wake signal trigger them.
//
// One store per signed-in user, base URL and token; main thread only. Observable fields announce a
// whole-value assignment only when the value really changes; single-entry updates and in-place
// removals announce every time.
class LiveStore final : public QObject
{
    Q_OBJECT

public:
    enum class Read
    {
        live,
        today,
        activity,
        notes,
        work,
    };
    Q_ENUM(Read)

    // The realtime link as the user sees it. Equal when the cases are equal and, for Retrying, the times.
    struct Link
    {
        // The link failed; the connection tries again at `at`.
        struct Retrying
        {
            QDateTime at;
            bool operator==(const Retrying&) const = default;
        };
        struct Connecting
        {
            bool operator==(const Connecting&) const = default;
        };
        // Up, and the service confirmed the subscriptions.
        struct Live
        {
            bool operator==(const Live&) const = default;
        };
        // The service refused the session on the link.
        struct SignedOut
        {
            bool operator==(const SignedOut&) const = default;
        };
        // Not started, or stopped.
        struct Stopped
        {
            bool operator==(const Stopped&) const = default;
        };

        std::variant<Retrying, Connecting, Live, SignedOut, Stopped> value = Stopped{};

        bool operator==(const Link&) const = default;

        static Link retrying(QDateTime at) { return Link{Retrying{std::move(at)}}; }
        static Link connecting() { return Link{Connecting{}}; }
        static Link live() { return Link{Live{}}; }
        static Link signedOut() { return Link{SignedOut{}}; }
        static Link stopped() { return Link{Stopped{}}; }

        template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    };

    // How a failed live-traffic read counts for the outage watch.
    enum class ReadFailure
    {
        // The server could not be reached, or failed.
        unreachable,
        // This machine has no usable network.
        offline,
        ignored,
    };

    using ReadTimes = QMap<Read, QDateTime>;
    using ReadMessages = QMap<Read, QString>;
    using ProjectLive = QMap<QString, LiveTrafficResult>;
    using WorkActions = QMap<QString, WorkAction>;

    // What the store takes from its surroundings. The defaults are the system's; tests pass virtual time,
    // a network check of their own and a wake monitor they trigger.
    struct Environment
    {
        Clock* clock = nullptr;        // Clock::system() when null
        TimerSource* timers = nullptr; // TimerSource::system() when null
        // Whether the machine has no network right now; Qt's network information when empty.
        std::function<bool()> isOffline;
        // The wake signal; the platform's monitor (made at start) when null. Not owned.
        WakeMonitor* wakeMonitor = nullptr;
    };

    Q_PROPERTY(pelorin::LiveStore::Link link READ link NOTIFY linkChanged)
    Q_PROPERTY(pelorin::LiveStore::ProjectLive projectLive READ projectLive NOTIFY projectLiveChanged)
    Q_PROPERTY(pelorin::LiveMinuteHistory minutes READ minutes NOTIFY minutesChanged)
    Q_PROPERTY(std::optional<pelorin::PortfolioToday> today READ today NOTIFY todayChanged)
    Q_PROPERTY(QList<pelorin::ActivityEvent> activity READ activity NOTIFY activityChanged)
    Q_PROPERTY(QList<pelorin::NimbraNote> notes READ notes NOTIFY notesChanged)
    Q_PROPERTY(QList<pelorin::WorkItem> work READ work NOTIFY workChanged)
    Q_PROPERTY(pelorin::LiveStore::WorkActions workActions READ workActions NOTIFY workActionsChanged)
    Q_PROPERTY(pelorin::LiveStore::ReadTimes lastRead READ lastRead NOTIFY lastReadChanged)
    Q_PROPERTY(pelorin::LiveStore::ReadTimes lastSuccess READ lastSuccess NOTIFY lastSuccessChanged)
    Q_PROPERTY(pelorin::LiveStore::ReadMessages readErrors READ readErrors NOTIFY readErrorsChanged)
    Q_PROPERTY(std::optional<QDateTime> unreachableSince READ unreachableSince NOTIFY unreachableSinceChanged)

    static constexpr int activityLimit = 200;
    static constexpr int activityPageSize = 100;
    static constexpr int activityFollowUpPages = 4;
    static constexpr int workPageSize = 50;
    static constexpr int minuteColumns = 30;
    static constexpr int backfillThrough = 29;
    static constexpr std::chrono::milliseconds liveStaleAfter{180'000};
    static constexpr std::chrono::milliseconds staleWhileLive{300'000};
    static constexpr std::chrono::milliseconds staleOtherwise{60'000};

    // Every kind, in the order in which all five are scheduled.
    static const QList<Read>& allReads();
    // The least time between the end of one read of a kind and the start of the next.
    static std::chrono::milliseconds minimumGap(Read read);
    // The kind's name in log lines ("live", "today", ...).
    static QString nameOf(Read read);
    // The hint kinds wanted per stream scope, handed to the connection.
    static const QMap<QString, QSet<QString>>& wantedHints();

    // A new, stopped store with its realtime connection, which asks the client for its realtime
    // request at every connection attempt.
    static std::unique_ptr<LiveStore> make(std::shared_ptr<PelorinAPIClient> client, QString userID,
                                           Environment environment);
    static std::unique_ptr<LiveStore> make(std::shared_ptr<PelorinAPIClient> client, QString userID);

    // Takes the connection over and installs its handlers. Nothing is read or connected yet.
    LiveStore(std::shared_ptr<PelorinAPIClient> client, QString userID, std::unique_ptr<RealtimeConnection> connection,
              Environment environment);
    LiveStore(std::shared_ptr<PelorinAPIClient> client, QString userID, std::unique_ptr<RealtimeConnection> connection);
    ~LiveStore() override;

    // --- observable fields -------------------------------------------------------------------------
    const Link& link() const { return m_link; }
    const ProjectLive& projectLive() const { return m_projectLive; }
    const LiveMinuteHistory& minutes() const { return m_minutes; }
    const std::optional<PortfolioToday>& today() const { return m_today; }
    // Newest first, at most 200.
    const QList<ActivityEvent>& activity() const { return m_activity; }
    // Notes of the current projects, newest anchor first.
    const QList<NimbraNote>& notes() const { return m_notes; }
    // Items waiting for approval, oldest creation first.
    const QList<WorkItem>& work() const { return m_work; }
    // The decision in flight per work-item id.
    const WorkActions& workActions() const { return m_workActions; }
    // When the last attempt of each kind ended, successful or not.
    const ReadTimes& lastRead() const { return m_lastRead; }
    const ReadTimes& lastSuccess() const { return m_lastSuccess; }
    // The message of the last failed attempt of each kind, until one succeeds.
    const ReadMessages& readErrors() const { return m_readErrors; }
    // Since when live-traffic reads find the server unreachable.
    const std::optional<QDateTime>& unreachableSince() const { return m_unreachableSince; }

    // --- callbacks (set by the owner right after making the store; cleared by stop()) ------------------
    // New activity of a read that started from a cursor, newest first.
    std::function<void(const QList<ActivityEvent>&)> onNewActivity;
    // Every non-empty cursor an activity page returns.
    std::function<void(const QString&)> onActivityCursor;
    // Work items never seen before, oldest first (never on the first successful work read).
    std::function<void(const QList<WorkItem>&)> onNewWork;
    // Notes not in the previous list, newest anchor first (never on the first successful notes read).
    std::function<void(const QList<NimbraNote>&)> onNewNotes;

    const QString& userID() const { return m_userID; }
    const QList<QString>& projectIDs() const { return m_projectIDs; }
    const std::optional<QString>& activityCursor() const { return m_activityCursor; }
    // The scheduler's bookkeeping, for diagnostics and tests: kinds requested and not yet started,
    // kinds whose read is in flight, and kinds whose task is waiting out its gap.
    const QSet<Read>& pendingReads() const;
    const QSet<Read>& runningReads() const;
    bool isWaiting(Read read) const;

    // --- operations --------------------------------------------------------------------------------
    // The included projects in display order: forgets the data of projects that left, updates the
    // realtime subscriptions and, unless stopped, schedules a live-traffic read.
    void setProjects(QList<QString> projectIDs);
    // Adopts a stored activity cursor when the store holds none yet.
    void resume(std::optional<QString> activityCursor);
    // Takes the projects; on a stopped store also connects, starts the ticker and the wake handler,
    // and schedules all five reads.
    void start(QList<QString> projectIDs);
    // Ends the link, the ticker, every waiting read and the wake handler, and clears the callbacks.
    // The data stays; a read already running finishes, but announces nothing.
    void stop();
    // Reconnects an idle link and schedules all five reads at once (after a wake from sleep).
    void refreshAll();
    // Approves or rejects a work item. A second decision on an item while one is in flight does
    // nothing. Throws the client's error when the service refuses or cannot be reached.
    QCoro::Task<void> perform(WorkAction action, WorkItem item);

    // Visitors online over all projects.
    int onlineTotal() const;
    // The last successful live read when `at` is more than liveStaleAfter after it; nothing before the
    // first. The static form judges a copy of lastSuccess() (the popover's content is made of copies).
    std::optional<QDateTime> liveStaleSince(const QDateTime& at) const { return liveStaleSince(m_lastSuccess, at); }
    static std::optional<QDateTime> liveStaleSince(const ReadTimes& lastSuccess, const QDateTime& at);
    // The first moment at which liveStaleSince() gives a time (liveStaleAfter and one millisecond after
    // the last successful live read), for whoever must act when staleness begins; nothing before the
    // first success.
    std::optional<QDateTime> liveStaleFrom() const { return liveStaleFrom(m_lastSuccess); }
    static std::optional<QDateTime> liveStaleFrom(const ReadTimes& lastSuccess);

    // The reads that changes of these realtime collections call for (exact names).
    static QSet<Read> reads(const QStringList& collections);
    // The class of a failed live read; `machineOffline` is what the network information says now.
    static ReadFailure failure(const std::exception& error, bool machineOffline);

Q_SIGNALS:
    void linkChanged();
    void projectLiveChanged();
    void minutesChanged();
    void todayChanged();
    void activityChanged();
    void notesChanged();
    void workChanged();
    void workActionsChanged();
    void lastReadChanged();
    void lastSuccessChanged();
    void readErrorsChanged();
    void unreachableSinceChanged();

private:
    // Realtime events and link states from the connection.
    void handle(const RealtimeEvent& event);
    void connectionStateChanged(const RealtimeConnection::State& state);
    void setLink(Link link);

    void forget(const QSet<QString>& projectIDs);
    void recordMinutes(const ProjectLive& results, const QDateTime& now, bool overwrite);
    void mergeActivity(const QList<ActivityEvent>& collected, bool report);
    // A read's outcome: its error or success, and the outage watch for live traffic.
    void recordOutcome(Read read, const std::exception_ptr& failure);
    // Logs a failed Approve or Reject unless the same failure was logged last.
    void noteActionFailure(WorkAction action, const std::exception_ptr& failure);
    bool isOffline() const;

    // The reads (LiveStore+Reads.cpp). Each runs for the scheduler and records its own outcome.
    static QCoro::Task<void> runRead(QPointer<LiveStore> self, Read read);
    static QCoro::Task<void> readLive(QPointer<LiveStore> self);
    static QCoro::Task<void> backfillMinutes(QPointer<LiveStore> self, QList<QString> projectIDs, QDateTime now);
    static QCoro::Task<void> readToday(QPointer<LiveStore> self);
    static QCoro::Task<void> readActivity(QPointer<LiveStore> self);
    static QCoro::Task<void> readNotes(QPointer<LiveStore> self);
    static QCoro::Task<void> readWork(QPointer<LiveStore> self);
    static QCoro::Task<void> performAction(QPointer<LiveStore> self, WorkAction action, WorkItem item);

    template <class T> void assign(T& field, T value, void (LiveStore::*changed)())
    {
        if (field == value) {
            return;
        }
        field = std::move(value);
        Q_EMIT(this->*changed)();
    }

    // Observable.
    Link m_link;
    ProjectLive m_projectLive;
    LiveMinuteHistory m_minutes;
    std::optional<PortfolioToday> m_today;
    QList<ActivityEvent> m_activity;
    QList<NimbraNote> m_notes;
    QList<WorkItem> m_work;
    WorkActions m_workActions;
    ReadTimes m_lastRead;
    ReadTimes m_lastSuccess;
    ReadMessages m_readErrors;
    // What the log said of each read's failure, so that it is said once while the failure lasts.
    QHash<Read, QString> m_loggedReadFailures;
    // The log's line for the last failed work action; empty once one succeeds.
    QString m_loggedActionFailure;
    std::optional<QDateTime> m_unreachableSince;

    bool m_workBaselineRead = false;
    bool m_notesBaselineRead = false;
    bool m_resumedCursor = false;
    // Every work item id that has been in `work`: an item is announced once for the store's life.
    QSet<QString> m_seenWork;

    std::shared_ptr<PelorinAPIClient> m_client;
    std::unique_ptr<RealtimeConnection> m_connection;
    QString m_userID;
    Clock& m_clock;
    TimerSource& m_timers;
    std::function<bool()> m_isOffline;
    WakeMonitor* m_wakeSource;
    std::unique_ptr<WakeMonitor> m_systemWakeMonitor;

    QList<QString> m_projectIDs;
    std::optional<QString> m_activityCursor;
    // When the reads run; it also holds whether the store is started (the link the user sees can
    // say "stopped" while the store runs, when the connection goes idle by itself).
    std::unique_ptr<LiveReadScheduler> m_scheduler;
    QMetaObject::Connection m_wakeObserver;
    // Ends the reads still in flight when the store goes away.
    CancelSource m_lifetime;
};

inline size_t qHash(LiveStore::Read read, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(read), seed);
}

} // namespace pelorin
