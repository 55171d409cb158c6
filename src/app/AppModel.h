#pragma once

#include "app/AppPreferences.h"
#include "app/PublishedDashboard.h"
#include "app/RefreshLedger.h"
#include "app/ReleaseManifest.h"
#include "app/SessionController.h"
#include "app/UpdateStatus.h"
#include "client/APIClientConfiguration.h"
#include "client/DashboardSnapshot.h"
#include "client/DeviceAuthorizationChallenge.h"
#include "client/PelorinProject.h"
#include "client/PortfolioSummary.h"
#include "core/CancelToken.h"
#include "core/TaskSlot.h"
#include "core/TurnQueue.h"
#include "live/ActivityEvent.h"
#include "live/LiveStore.h"
#include "live/NimbraNote.h"
#include "live/WorkItem.h"
#include "platform/GlobalHotKey.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <variant>

namespace pelorin {

class Clock;
class NotificationPermission;
class PelorinAPIClient;
class SettingsStore;
class TimerSource;
class TokenStore;
class URLOpener;
class WakeMonitor;

// The one central state of the app: the settings, the session token, the service client, the live
// store, the dashboard and every long-running task of the app core. The status item, the popover,
// the assistant panel, the notifications and the Settings window observe it and call its
// operations. Main thread only.
//
// Every published field is a Qt property whose NOTIFY signal is emitted on every assignment, also
// when the new value equals the old one (the signal follows the assignment). The derived
// properties `isConfigured` and `needsSignIn` announce whenever one of their inputs is assigned,
// including a change of the current live store's link.
//
// What each feature adds sits in its own file: src/app/AppModel+Refresh.cpp (refresh loop and
// pass), AppModel+LiveStore.cpp (live-store binding and pulse), AppModel+Account.cpp (save, sign
// out, browser sign-in) and AppModel+ProjectSettings.cpp (settings operations and project order).
// The coordination state of those operations lives in types the model owns: SessionController
// (the session token and its keyring item in step: the stored token's read, every change of the
// item in its turn, the browser sign-in task; tests read it through AppModelSessionAccess),
// RefreshLedger (sessions and passes, the loop and follow-up tasks) and PublishedDashboard (the
// snapshot and the inputs it is assembled from; tests read both through AppModelRefreshAccess). The
// services in the Environment stay the model's own: whoever else needs one is handed it by the app.
// The features keep their own state in their controllers (notifications, self-update, the
// assistant, the status item) or read the model through free functions of their own (the popover).
class AppModel final : public QObject
{
    Q_OBJECT

public:
    enum class ConnectionState
    {
        // No session token or no base URL: nothing is read.
        needsConfiguration,
        // A token is held and the dashboard is being read (also while the stored token is read).
        connecting,
        // The last read of the projects and the portfolio succeeded.
        connected,
        // The last refresh failed, a follow-up read was refused, or saving the account failed.
        failed,
    };
    Q_ENUM(ConnectionState)

    // Progress of a browser sign-in. Equal when the cases are equal and, for Waiting and Failed,
    // their data.
    struct BrowserSignInState
    {
        struct Idle
        {
            bool operator==(const Idle&) const = default;
        };
        // The base URL was accepted; the sign-in request is being asked for.
        struct Starting
        {
            bool operator==(const Starting&) const = default;
        };
        // The approval page was opened; the app polls until approval or expiry.
        struct Waiting
        {
            DeviceAuthorizationChallenge challenge;
            bool operator==(const Waiting&) const = default;
        };
        // Approved, and the token stored.
        struct Connected
        {
            bool operator==(const Connected&) const = default;
        };
        struct Expired
        {
            bool operator==(const Expired&) const = default;
        };
        struct Failed
        {
            QString message;
            bool operator==(const Failed&) const = default;
        };

        std::variant<Idle, Starting, Waiting, Connected, Expired, Failed> value = Idle{};

        bool operator==(const BrowserSignInState&) const = default;

        static BrowserSignInState idle() { return {Idle{}}; }
        static BrowserSignInState starting() { return {Starting{}}; }
        static BrowserSignInState waiting(DeviceAuthorizationChallenge challenge)
        {
            return {Waiting{std::move(challenge)}};
        }
        static BrowserSignInState connected() { return {Connected{}}; }
        static BrowserSignInState expired() { return {Expired{}}; }
        static BrowserSignInState failed(QString message) { return {Failed{std::move(message)}}; }

        template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
        // The challenge while waiting, else null.
        const DeviceAuthorizationChallenge* challenge() const
        {
            const auto* waiting = std::get_if<Waiting>(&value);
            return waiting ? &waiting->challenge : nullptr;
        }
    };

    // What the model takes from its surroundings. Null pointers stand for the system's services.
    struct Environment
    {
        // Where the preferences, the project order and the activity cursors are stored. Required:
        // the app passes SettingsStore::standard(), tests a memory store.
        SettingsStore& settings;
        Clock* clock = nullptr;        // Clock::system() when null
        TimerSource* timers = nullptr; // TimerSource::system() when null: the loop, follow-up, pulse, polls
        // The service clients' time-outs; `timers` when null. Tests keep these on a time of their own.
        TimerSource* clientTimers = nullptr;
        // The session token's store; the desktop's own (TokenStore::createSystem) when null.
        TokenStore* tokenStore = nullptr;
        URLOpener* urlOpener = nullptr; // URLOpener::system() when null
        // Asked when notifications are turned on. Null: no way to ask, which counts as refused.
        NotificationPermission* notificationPermission = nullptr;
        // The one wake signal of every live store; the platform's monitor (made once) when null.
        WakeMonitor* wakeMonitor = nullptr;
        // Handed to every live store (its wake monitor is the one above).
        LiveStore::Environment liveStore;
    };

    Q_PROPERTY(pelorin::AppPreferences preferences READ preferences NOTIFY preferencesChanged)
    Q_PROPERTY(bool hasToken READ hasToken NOTIFY hasTokenChanged)
    Q_PROPERTY(std::optional<pelorin::DashboardSnapshot> snapshot READ snapshot NOTIFY snapshotChanged)
    Q_PROPERTY(QList<pelorin::PelorinProject> availableProjects READ availableProjects NOTIFY availableProjectsChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(pelorin::AppModel::ConnectionState connectionState READ connectionState NOTIFY connectionStateChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool notificationAuthorizationDenied READ notificationAuthorizationDenied WRITE
                   setNotificationAuthorizationDenied NOTIFY notificationAuthorizationDeniedChanged)
    Q_PROPERTY(pelorin::AppModel::BrowserSignInState browserSignInState READ browserSignInState NOTIFY
                   browserSignInStateChanged)
    Q_PROPERTY(bool sessionRejected READ sessionRejected NOTIFY sessionRejectedChanged)
    Q_PROPERTY(pelorin::LiveStore* liveStore READ liveStore NOTIFY liveStoreChanged)
    Q_PROPERTY(std::optional<QString> statusPulse READ statusPulse NOTIFY statusPulseChanged)
    Q_PROPERTY(
        std::optional<pelorin::ReleaseManifest> availableUpdate READ availableUpdate NOTIFY availableUpdateChanged)
    Q_PROPERTY(pelorin::UpdateStatus updateStatus READ updateStatus NOTIFY updateStatusChanged)
    Q_PROPERTY(bool askNimbraShortcutAvailable READ askNimbraShortcutAvailable NOTIFY askNimbraShortcutAvailableChanged)
    Q_PROPERTY(bool isConfigured READ isConfigured NOTIFY isConfiguredChanged)
    Q_PROPERTY(bool needsSignIn READ needsSignIn NOTIFY needsSignInChanged)

    // Starts reading the stored token at once (see SessionController::readToken()). With
    // `startsAutomatically` the model calls start() on a later turn of the event loop. The app makes
    // it with
    //   AppModel::Environment environment{.settings = SettingsStore::standard()};
    //   AppModel model(AppPreferences::load(SettingsStore::standard()), std::move(environment), true);
    AppModel(AppPreferences preferences, Environment environment, bool startsAutomatically = false,
             QObject* parent = nullptr);
    ~AppModel() override;

    // Starts the refresh loop once the stored token has been read, then announces started() (the
    // update check's schedule, the notification ticker and the assistant start on it, in the order
    // the app made their controllers). Runs once; later calls do nothing.
    void start();

    // --- published fields ----------------------------------------------------------------------------
    const AppPreferences& preferences() const { return m_preferences; }
    bool hasToken() const { return m_hasToken; }
    const std::optional<DashboardSnapshot>& snapshot() const { return m_dashboard.snapshot(); }
    // The snapshot's first entry of a project, or null; found without a walk over the snapshot.
    const ProjectDashboard* snapshotEntry(const QString& projectID) const
    {
        return m_dashboard.snapshotEntry(projectID);
    }
    // Every project of the last successful read, sorted by name (case-insensitive, stable).
    const QList<PelorinProject>& availableProjects() const { return m_availableProjects; }
    bool isRefreshing() const { return m_isRefreshing; }
    ConnectionState connectionState() const { return m_connectionState; }
    // The one message shown to the user.
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    bool notificationAuthorizationDenied() const { return m_notificationAuthorizationDenied; }
    const BrowserSignInState& browserSignInState() const { return m_browserSignInState; }
    // The service refused the session on a read of the dashboard.
    bool sessionRejected() const { return m_sessionRejected; }
    // The live store of the current session, or null. Valid until liveStoreChanged.
    LiveStore* liveStore() const { return m_liveStore.get(); }
    // The status item's pulse ("+3 sign-ups"), shown until 8 s after the last announced activity.
    const std::optional<QString>& statusPulse() const { return m_statusPulse; }
    const std::optional<ReleaseManifest>& availableUpdate() const { return m_availableUpdate; }
    const UpdateStatus& updateStatus() const { return m_updateStatus; }
    bool askNimbraShortcutAvailable() const { return m_askNimbraShortcutAvailable; }
    // The assistant's keys as the desktop names them ("Alt+Space", or what its portal gave), empty
    // while unknown; and why the key is missing, while it is. Set before each announcement of
    // askNimbraShortcutAvailableChanged.
    const QString& askNimbraShortcutKeys() const { return m_askNimbraShortcutKeys; }
    std::optional<GlobalHotKey::Unavailability> askNimbraShortcutProblem() const { return m_askNimbraShortcutProblem; }

    // --- derived -------------------------------------------------------------------------------------
    // A token is held (or is still being read) and the base URL, trimmed, is not empty.
    bool isConfigured() const;
    // Not configured, or the session was rejected, or the live store's link is signed out.
    bool needsSignIn() const;

    // --- not published -------------------------------------------------------------------------------
    // The client for the stored base URL and the current token, reused while both stay equal.
    // Throws the URLBuilderError of the base URL (nothing is cached then).
    std::shared_ptr<PelorinAPIClient> configuredClient();

    // --- refresh (AppModel+Refresh.cpp) --------------------------------------------------------------
    // Reads the projects and the portfolio, publishes the dashboard, binds the live store and
    // reads each project's live data. Never fails: outcomes land in the fields. Does nothing while
    // a pass runs ("Try again", the loop's tick); while the stored token is being read it is
    // remembered and run once after the read.
    QCoro::Task<void> refresh();
    // The included ids in display order: pinned first (pinned order), then the stored project
    // order, then the rest in ascending order of their ids.
    QList<QString> liveProjectOrder(const QSet<QString>& includedProjectIDs) const;
    // The dashboard's projects in display order; empty without a snapshot.
    QList<QString> watchedProjectOrder() const;

    // --- live store and pulse (AppModel+LiveStore.cpp) -------------------------------------------------
    // Stops and drops the live store and clears the pulse.
    void stopLiveStore();
    // Feeds the pulse with new activity of the live store (only dashboard projects count).
    void announce(const QList<ActivityEvent>& events);

    // --- account (AppModel+Account.cpp) --------------------------------------------------------------
    // Saves the account settings and refreshes; gives whether the app ends connected. Never
    // throws. Calls run one at a time.
    QCoro::Task<bool> saveSettings(QString baseURL, QString newToken, double refreshInterval,
                                   bool notificationsEnabled);
    // Signs out. When deleting the stored token fails, only errorMessage changes.
    QCoro::Task<void> clearToken();
    // Starts a browser sign-in against `baseURL` and returns at once.
    void beginBrowserSignIn(QString baseURL);
    void cancelBrowserSignIn();
    // Opens the approval page again while waiting.
    void reopenBrowserSignInApproval();

    // --- project and display settings (AppModel+ProjectSettings.cpp) ----------------------------------
    void setWatchAllProjects(bool on);
    void setProject(const QString& projectID, bool watched);
    bool isProjectWatched(const QString& projectID) const;
    // "7d", "30d" or "90d"; others and the current range are ignored.
    void setDashboardRange(const QString& range);
    void setAskNimbraShortcutEnabled(bool enabled);
    // 60, 300, 900 or 1800; others and the current period are ignored.
    void setRefreshInterval(double seconds);
    void togglePinnedProject(const QString& projectID);
    // Moves the project within the stored order, clamped to its ends (the panes pass -1 and +1).
    void moveProject(const QString& projectID, int offset);
    std::optional<QString> preferredMetricKey(const QString& projectID) const;
    // Stores the key trimmed; a blank or absent key removes the project's entry.
    void setPreferredMetric(const std::optional<QString>& metricKey, const QString& projectID);
    void setProjectNotificationsMuted(bool muted, const QString& projectID);
    // Opens the web board at the project, or at the portfolio; nothing when the base URL is invalid.
    void openDashboard(const std::optional<QString>& projectID = std::nullopt);

    // The Settings panes' direct changes: replaces the whole record (announced) and saves it. A
    // new base URL ends the running pass; the next refresh reads the new deployment.
    void setPreferences(AppPreferences preferences);
    void setNotificationAuthorizationDenied(bool denied);

    // --- written by the assistant (src/asknimbra/AskNimbraController) ---------------------------------
    // Sets the keys and the problem, then announces the key available when there is no problem.
    void setAskNimbraShortcut(QString keys, std::optional<GlobalHotKey::Unavailability> problem);

    // --- written by the self-update feature (src/update/UpdateController) ------------------------------
    void setAvailableUpdate(std::optional<ReleaseManifest> update);
    void setUpdateStatus(UpdateStatus status);

    // --- fixture states for view tests and screenshots -------------------------------------------------
    // Puts the dashboard and the connection into a given state without reading anything.
    struct PreviewState
    {
        std::optional<DashboardSnapshot> snapshot;
        QList<PelorinProject> availableProjects;
        ConnectionState connectionState = ConnectionState::connected;
        std::optional<QString> errorMessage;
        bool hasToken = true;
        bool sessionRejected = false;
        std::optional<QString> statusPulse;
        BrowserSignInState browserSignInState;
    };
    // For view tests and screenshots only: never called by the running app.
    void showPreviewState(const PreviewState& state);
    // Makes `store` (built by the test, e.g. on a scripted service) the model's live store.
    void showPreviewLiveStore(std::unique_ptr<LiveStore> store);

Q_SIGNALS:
    void preferencesChanged();
    void hasTokenChanged();
    void snapshotChanged();
    void availableProjectsChanged();
    void isRefreshingChanged();
    void connectionStateChanged();
    void errorMessageChanged();
    void notificationAuthorizationDeniedChanged();
    void browserSignInStateChanged();
    void sessionRejectedChanged();
    void liveStoreChanged();
    void statusPulseChanged();
    void availableUpdateChanged();
    void updateStatusChanged();
    void askNimbraShortcutAvailableChanged();
    // setAskNimbraShortcutEnabled() has set the switch (also to its old value): the assistant
    // registers its key again.
    void askNimbraShortcutEnabledChanged();
    void isConfiguredChanged();
    void needsSignInChanged();
    // start() has started the refresh loop: the features start what runs with the model.
    void started();
    // New activity, work items and notes the live store reported (the pulse has been fed first).
    void newActivity(const QList<pelorin::ActivityEvent>& events);
    void newWork(const QList<pelorin::WorkItem>& items);
    void newNotes(const QList<pelorin::NimbraNote>& notes);

private:
    // The tests' read-only view of the session's state (tests/app/AppModelSessionAccess.h).
    friend struct AppModelSessionAccess;
    // The tests' read-only view of the refresh's state (tests/app/AppModelRefreshAccess.h).
    friend struct AppModelRefreshAccess;

    // How a refresh was asked for.
    enum class RefreshCause
    {
        // "Try again", the loop's tick: nothing while a pass runs.
        plain,
        // A settings change: while a pass runs, one re-run is queued after it, and awaited.
        settingsChange,
    };

    // --- state (AppModel.cpp) ---
    template <class T> void assign(T& field, T value, void (AppModel::*changed)())
    {
        field = std::move(value);
        Q_EMIT(this->*changed)();
    }
    void setPreferencesField(AppPreferences preferences);
    void setHasToken(bool hasToken);
    void setSnapshot(std::optional<DashboardSnapshot> snapshot);
    void setAvailableProjects(QList<PelorinProject> projects);
    void setIsRefreshing(bool refreshing);
    void setConnectionState(ConnectionState state);
    void setErrorMessage(std::optional<QString> message);
    void setBrowserSignInState(BrowserSignInState state);
    void setSessionRejected(bool rejected);
    void setStatusPulse(std::optional<QString> pulse);
    // Saves the record as it stands.
    void savePreferences();
    void announceSignInInputs();
    // Moves the session on: cancels the running pass, its follow-up and live reads, clears
    // isRefreshing and drops a queued re-run.
    void moveSession();
    void dropClient();
    static QCoro::Task<void> readStoredToken(QPointer<AppModel> self);
    static QCoro::Task<void> startWhenTokenRead(QPointer<AppModel> self);
    // Publishes the token the read found, and runs a refresh asked for while it waited.
    void finishTokenRead();

    // --- refresh (AppModel+Refresh.cpp) ---
    static QCoro::Task<void> requestRefresh(QPointer<AppModel> self, RefreshCause cause);
    static QCoro::Task<void> runPasses(QPointer<AppModel> self);
    // Restarts the loop that refreshes every `preferences.refreshInterval` seconds.
    void restartRefreshLoop(bool refreshImmediately);
    static QCoro::Task<void> runPass(QPointer<AppModel> self, RefreshLedger::Pass pass);
    // Publishes a successful read of the projects and the portfolio; gives the ids the dashboard shows.
    QSet<QString> publishDashboardRead(const QList<PelorinProject>& projects,
                                       std::optional<PortfolioSummary> portfolio);
    // Reads the live data of the pass's included projects, and words what failed.
    static QCoro::Task<void> readLiveData(QPointer<AppModel> self, RefreshLedger::Pass pass,
                                          std::shared_ptr<PelorinAPIClient> client, QList<PelorinProject> projects,
                                          QSet<QString> included);
    // Whether the portfolio's figures are all built.
    static bool hasSettled(const PortfolioSummary& portfolio);
    static int trendPoints(const QString& range);
    // The user-facing message of a failure.
    static QString messageOf(const std::exception_ptr& failure);
    static QCoro::Task<void> runRefreshLoop(QPointer<AppModel> self, bool refreshImmediately, quint64 id,
                                            CancelToken token);
    void synchronizeProjectOrder(const QList<PelorinProject>& projects);
    void publishDashboardSnapshot();
    void startProjectionFollowUpIfNeeded(const std::shared_ptr<PelorinAPIClient>& client);
    static QCoro::Task<void> runFollowUp(QPointer<AppModel> self, std::shared_ptr<PelorinAPIClient> client,
                                         quint64 session, quint64 id, CancelToken token);
    static QCoro::Task<int> fetchLiveDataProgressively(QPointer<AppModel> self, QList<PelorinProject> projects,
                                                       std::shared_ptr<PelorinAPIClient> client, quint64 session,
                                                       CancelToken token);

    // --- live store (AppModel+LiveStore.cpp) ---
    static QCoro::Task<void> syncLiveStore(QPointer<AppModel> self, std::shared_ptr<PelorinAPIClient> client,
                                           QSet<QString> includedProjectIDs, quint64 session, CancelToken token);
    static QCoro::Task<void> clearPulseLater(QPointer<AppModel> self, quint64 id, CancelToken token);
    // Lets a stopped store finish its running reads before it is deleted.
    void retire(std::unique_ptr<LiveStore> store);

    // --- account (AppModel+Account.cpp) ---
    // Publishes the stored token's read's answer again, which a refused keyring change took back.
    void showRestoredToken();
    static QCoro::Task<bool> runSaveSettings(QPointer<AppModel> self, QString baseURL, QString newToken,
                                             double refreshInterval, bool notificationsEnabled);
    // Stores a token the user gave and publishes it; gives whether the save goes on.
    static QCoro::Task<bool> saveNewToken(QPointer<AppModel> self, QString token);
    // The notification switch to store, asking for permission when it is turned on; nothing when the
    // save ends meanwhile (the model went away or `session` moved on).
    static QCoro::Task<std::optional<bool>> notificationSwitch(QPointer<AppModel> self, bool wanted, quint64 session);
    // Publishes and stores the saved account, then refreshes; gives whether the app ends connected.
    static QCoro::Task<bool> applySavedAccount(QPointer<AppModel> self, AppPreferences preferences);
    static QCoro::Task<void> runClearToken(QPointer<AppModel> self);
    static QCoro::Task<void> runBrowserSignIn(QPointer<AppModel> self, QString baseURL, quint64 id, CancelToken token);
    // Stores the approved token and makes it the session's, with the sign-in's base URL.
    static QCoro::Task<void> adoptSignIn(QPointer<AppModel> self, QString baseURL, QString approvedToken, quint64 id,
                                         CancelToken token);
    // Ends the sign-in `id` with `state`, or a failure as failed; a cancelled sign-in (and a failure
    // that is its cancellation) changes nothing.
    void endBrowserSignIn(quint64 id, const CancelToken& token, BrowserSignInState state);
    void failBrowserSignIn(quint64 id, const CancelToken& token, const std::exception_ptr& failure);

    // Surroundings.
    SettingsStore& m_settings;
    Clock& m_clock;
    TimerSource& m_timers;
    TimerSource& m_clientTimers;
    std::unique_ptr<TokenStore> m_ownTokenStore;
    TokenStore& m_tokenStore;
    URLOpener& m_urlOpener;
    NotificationPermission* m_notificationPermission;
    std::unique_ptr<WakeMonitor> m_ownWakeMonitor;
    WakeMonitor* m_wakeMonitor;
    LiveStore::Environment m_liveStoreEnvironment;

    // Published.
    AppPreferences m_preferences;
    bool m_hasToken = false;
    QList<PelorinProject> m_availableProjects;
    bool m_isRefreshing = false;
    ConnectionState m_connectionState = ConnectionState::connecting;
    std::optional<QString> m_errorMessage;
    bool m_notificationAuthorizationDenied = false;
    BrowserSignInState m_browserSignInState;
    bool m_sessionRejected = false;
    std::unique_ptr<LiveStore> m_liveStore;
    std::optional<QString> m_statusPulse;
    std::optional<ReleaseManifest> m_availableUpdate;
    UpdateStatus m_updateStatus;
    bool m_askNimbraShortcutAvailable = true;
    QString m_askNimbraShortcutKeys;
    std::optional<GlobalHotKey::Unavailability> m_askNimbraShortcutProblem;

    // Not published.
    // The message of the last failed settings write, until a write succeeds (shown in errorMessage).
    std::optional<QString> m_saveFailure;
    QMetaObject::Connection m_liveStoreLinkObserver;
    // The activity gathered for the pulse since it was last cleared, and the task that clears it.
    QList<ActivityEvent> m_pulseEvents;
    TaskSlot m_pulseTask;
    SessionController m_sessionController{m_tokenStore};
    std::shared_ptr<PelorinAPIClient> m_client;
    std::optional<APIClientConfiguration> m_clientConfiguration;
    RefreshLedger m_ledger;
    PublishedDashboard m_dashboard;
    // The base URL and token of the client the live store was built with; nothing without a store.
    std::optional<APIClientConfiguration> m_liveStoreConfiguration;
    bool m_started = false;

    // Every save runs alone, in the order asked for.
    TurnQueue m_saveQueue;
};

} // namespace pelorin
