/*
 * Builds the model from injected or system services, publishes its fields and keeps token, client
 * and session in step. Construction starts the stored token's read. finishTokenRead() publishes
 * its outcome, while start() waits for that read before it runs the refresh loop and emits
 * started(). Setters write the field first and signal second, so a slot reads the new value, and
 * those behind the derived sign-in properties announce these too. Coroutines hold the model
 * through a QPointer and test it again after a suspension, since the model may be gone by then.
 */
#include "app/AppModel.h"

#include "app/LogCategories.h"
#include "app/ReleaseOffMainThread.h"
#include "client/PelorinAPIClient.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/TimerSource.h"
#include "platform/DetachedTask.h"
#include "platform/SettingsStore.h"
#include "platform/TokenStore.h"
#include "platform/URLOpener.h"
#include "platform/WakeMonitor.h"

#include <QTimer>

namespace pelorin {

// Members are initialised in the order the header declares them, and this list relies on it:
// m_timers comes before m_clientTimers, which may fall back to it, and each owned service comes
// before the reference or pointer that may refer to it. Moving a declaration in the header can
// leave one of these reading an uninitialised member.
AppModel::AppModel(AppPreferences preferences, Environment environment, bool startsAutomatically, QObject* parent)
    : QObject(parent), m_settings(environment.settings),
      m_clock(environment.clock ? *environment.clock : Clock::system()),
      m_timers(environment.timers ? *environment.timers : TimerSource::system()),
      m_clientTimers(environment.clientTimers ? *environment.clientTimers : m_timers),
      m_ownTokenStore(environment.tokenStore ? nullptr : TokenStore::createSystem()),
      m_tokenStore(environment.tokenStore ? *environment.tokenStore : *m_ownTokenStore),
      m_urlOpener(environment.urlOpener ? *environment.urlOpener : URLOpener::system()),
      m_notificationPermission(environment.notificationPermission),
      m_ownWakeMonitor(environment.wakeMonitor ? nullptr : WakeMonitor::createSystem()),
      m_wakeMonitor(environment.wakeMonitor ? environment.wakeMonitor : m_ownWakeMonitor.get()),
      m_liveStoreEnvironment(std::move(environment.liveStore)), m_preferences(std::move(preferences))
{
    // Replaces whatever monitor the caller put into the live-store environment, whereas a clock or
    // timer source set there is kept and only a null one is filled in.
    m_liveStoreEnvironment.wakeMonitor = m_wakeMonitor;
    if (!m_liveStoreEnvironment.clock) {
        m_liveStoreEnvironment.clock = &m_clock;
    }
    if (!m_liveStoreEnvironment.timers) {
        m_liveStoreEnvironment.timers = &m_timers;
    }

    // The token is read asynchronously: until it answers the model counts as configured and
    // connecting, so a signed-in user never sees the sign-in panel flash.
    m_connectionState = ConnectionState::connecting;
    runDetached(readStoredToken(this), lcApp(), QStringLiteral("the stored token's read"));

    // The zero timer puts start() after the constructor has returned, so whoever made the model
    // can connect to started() first. With the model as context object, the call is dropped if the
    // model is destroyed before it fires.
    if (startsAutomatically) {
        QPointer<AppModel> self = this;
        QTimer::singleShot(0, this, [self] {
            if (self) {
                self->start();
            }
        });
    }
}

AppModel::~AppModel()
{
    // Tasks hold the model through QPointer and end at their next step; cancel them now so that
    // none waits out a timer first.
    m_ledger.stop();
    m_sessionController.cancelBrowserSignIn();
    m_pulseTask.cancel();
    // The link observer goes before the store is stopped, so that a link change during stop()
    // cannot call into a model that is being destroyed.
    QObject::disconnect(m_liveStoreLinkObserver);
    if (m_liveStore) {
        m_liveStore->stop();
    }
}

// --- token read ---------------------------------------------------------------------------------------

QCoro::Task<void> AppModel::readStoredToken(QPointer<AppModel> self)
{
    auto read = self->m_sessionController.readToken();
    const bool answered = co_await read;
    // Without an answer nothing is published here, and the fields stay as they are.
    if (!answered || !self) {
        co_return;
    }
    self->finishTokenRead();
}

void AppModel::finishTokenRead()
{
    const bool held = !m_sessionController.token().isEmpty();
    setHasToken(held);
    setConnectionState(held ? ConnectionState::connecting : ConnectionState::needsConfiguration);
    // The order of the tests matters: once start() has been called, the remembered refresh is not
    // taken here but left for startWhenTokenRead(), which takes it after the loop is running.
    // Without start() no loop will come, so the refresh runs from here.
    if (!m_started && m_sessionController.takeRefreshAfterTokenRead()) {
        runDetached(refresh(), lcApp(), QStringLiteral("the refresh asked for during the token's read"));
    }
}

// --- start --------------------------------------------------------------------------------------------

void AppModel::start()
{
    if (m_started) {
        return;
    }
    // Set before the task runs, so a second start() during the token's read does nothing, and
    // finishTokenRead() can tell that a start is pending.
    m_started = true;
    runDetached(startWhenTokenRead(this), lcApp(), QStringLiteral("the start after the token's read"));
}

QCoro::Task<void> AppModel::startWhenTokenRead(QPointer<AppModel> self)
{
    try {
        // The condition is tested again after each wait, so the loop starts only once no read is
        // in progress.
        while (self && self->m_sessionController.isReadingToken()) {
            auto waiter = self->m_sessionController.waitForTokenRead();
            co_await waiter;
        }
    } catch (...) {
        // The model went away while the token was read.
        co_return;
    }
    if (!self) {
        co_return;
    }
    self->restartRefreshLoop(true);
    // The notification ticker, then the assistant (in the order the app made their controllers).
    Q_EMIT self->started();
    // A slot of started() runs inside the emit and may have deleted the model.
    if (!self) {
        co_return;
    }
    if (self->m_sessionController.takeRefreshAfterTokenRead()) {
        // The loop's first pass is already running: this asks for nothing more.
        runDetached(self->refresh(), lcApp(), QStringLiteral("the refresh asked for during the token's read"));
    }
}

// --- derived ------------------------------------------------------------------------------------------

bool AppModel::isConfigured() const
{
    // While the token is being read it counts as held. A base URL of blanks only, such as "  ",
    // gives false even with a token.
    return (m_hasToken || m_sessionController.isReadingToken()) && !m_preferences.baseURL.trimmed().isEmpty();
}

bool AppModel::needsSignIn() const
{
    if (!isConfigured()) {
        return true;
    }
    if (m_sessionRejected) {
        return true;
    }
    return m_liveStore && m_liveStore->link().is<LiveStore::Link::SignedOut>();
}

std::shared_ptr<PelorinAPIClient> AppModel::configuredClient()
{
    // The stored URL and token together are the cache key, so a change of either yields a new
    // client on the next call.
    APIClientConfiguration configuration{m_preferences.baseURL, m_sessionController.token()};
    if (m_client && m_clientConfiguration == configuration) {
        return m_client;
    }
    // The client is made before the two cache fields are written. If its construction throws, they
    // keep their earlier, matching pair, and the next call tries again.
    auto client = std::make_shared<PelorinAPIClient>(configuration, m_clientTimers);
    m_client = client;
    m_clientConfiguration = configuration;
    return client;
}

void AppModel::dropClient()
{
    // Only the model's own reference ends here; a task that holds the shared pointer keeps its
    // client alive until it finishes.
    m_client.reset();
    m_clientConfiguration.reset();
}

void AppModel::moveSession()
{
    m_ledger.moveSession();
    // The setter signals even for an equal value, so this test spares observers a signal when no
    // refresh was shown.
    if (m_isRefreshing) {
        setIsRefreshing(false);
    }
}

// --- setters ------------------------------------------------------------------------------------------

void AppModel::announceSignInInputs()
{
    Q_EMIT isConfiguredChanged();
    Q_EMIT needsSignInChanged();
}

void AppModel::setPreferencesField(AppPreferences preferences)
{
    assign(m_preferences, std::move(preferences), &AppModel::preferencesChanged);
    announceSignInInputs();
}

void AppModel::setHasToken(bool hasToken)
{
    assign(m_hasToken, hasToken, &AppModel::hasTokenChanged);
    announceSignInInputs();
}

void AppModel::setSnapshot(std::optional<DashboardSnapshot> snapshot)
{
    m_dashboard.showSnapshot(std::move(snapshot));
    Q_EMIT snapshotChanged();
}

void AppModel::setAvailableProjects(QList<PelorinProject> projects)
{
    // The new list is in place before the old one is handed on for release, so the signal's
    // readers never meet an emptied field.
    releaseOffMainThread(std::exchange(m_availableProjects, std::move(projects)));
    Q_EMIT availableProjectsChanged();
}

void AppModel::setIsRefreshing(bool refreshing)
{
    assign(m_isRefreshing, refreshing, &AppModel::isRefreshingChanged);
}

void AppModel::setConnectionState(ConnectionState state)
{
    assign(m_connectionState, state, &AppModel::connectionStateChanged);
}

// A given message replaces a save failure on display, but does not forget it: with m_saveFailure
// set, showing "offline" and then passing nullopt brings the save failure back.
void AppModel::setErrorMessage(std::optional<QString> message)
{
    // While the settings are unsaved, "nothing wrong" is not true: that message stays.
    if (!message) {
        message = m_saveFailure;
    }
    assign(m_errorMessage, std::move(message), &AppModel::errorMessageChanged);
}

void AppModel::setBrowserSignInState(BrowserSignInState state)
{
    assign(m_browserSignInState, std::move(state), &AppModel::browserSignInStateChanged);
}

void AppModel::setSessionRejected(bool rejected)
{
    // Only needsSignIn is announced besides the field, since isConfigured() does not depend on the
    // rejection.
    assign(m_sessionRejected, rejected, &AppModel::sessionRejectedChanged);
    Q_EMIT needsSignInChanged();
}

void AppModel::setStatusPulse(std::optional<QString> pulse)
{
    assign(m_statusPulse, std::move(pulse), &AppModel::statusPulseChanged);
}

void AppModel::setNotificationAuthorizationDenied(bool denied)
{
    assign(m_notificationAuthorizationDenied, denied, &AppModel::notificationAuthorizationDeniedChanged);
}

void AppModel::setAskNimbraShortcut(QString keys, std::optional<GlobalHotKey::Unavailability> problem)
{
    m_askNimbraShortcutKeys = std::move(keys);
    m_askNimbraShortcutProblem = problem;
    // Switched off, or still waiting for the desktop's answer: nothing is missing.
    assign(m_askNimbraShortcutAvailable, !problem.has_value(), &AppModel::askNimbraShortcutAvailableChanged);
}

void AppModel::setAvailableUpdate(std::optional<ReleaseManifest> update)
{
    assign(m_availableUpdate, std::move(update), &AppModel::availableUpdateChanged);
}

void AppModel::setUpdateStatus(UpdateStatus status)
{
    assign(m_updateStatus, std::move(status), &AppModel::updateStatusChanged);
}

void AppModel::setPreferences(AppPreferences preferences)
{
    // Another deployment is another session: nothing of the old one may finish under the new one.
    const bool newBaseURL = preferences.baseURL != m_preferences.baseURL;
    // The URLs are compared before this call because it overwrites the old one. The comparison is
    // exact, so even an added trailing blank counts as a new deployment, while a change of the
    // refresh interval alone keeps session and client.
    setPreferencesField(std::move(preferences));
    savePreferences();
    if (newBaseURL) {
        moveSession();
        dropClient();
    }
}

void AppModel::savePreferences()
{
    // A failed write leaves the connection as it is; only the message tells, until a save works.
    const std::optional<QString> reason = m_preferences.save(m_settings);
    if (reason) {
        m_saveFailure = QStringLiteral("Your settings could not be saved: ") + *reason + u'.';
        setErrorMessage(m_saveFailure);
    } else if (m_saveFailure) {
        // Whether the failure is the message on display must be settled before the reset, and the
        // reset must precede setErrorMessage(), which would otherwise put the same failure back. A
        // different message on display, such as a failed refresh, stays.
        const bool shown = m_errorMessage == m_saveFailure;
        m_saveFailure.reset();
        if (shown) {
            setErrorMessage(std::nullopt);
        }
    }
}

void AppModel::showPreviewState(const PreviewState& state)
{
    // Has to come first: while a read counts as running, isConfigured() treats the token as held,
    // and a state with hasToken false would not show as unconfigured. The live store is left
    // alone, so a signed-out link still makes needsSignIn() true.
    m_sessionController.forgetTokenRead();
    setHasToken(state.hasToken);
    setSnapshot(state.snapshot);
    setAvailableProjects(state.availableProjects);
    setConnectionState(state.connectionState);
    setErrorMessage(state.errorMessage);
    setSessionRejected(state.sessionRejected);
    setStatusPulse(state.statusPulse);
    setBrowserSignInState(state.browserSignInState);
}

} // namespace pelorin
