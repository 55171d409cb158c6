#include "app/AppModel.h"
#include "client/PelorinAPIClient.h"
#include "client/PelorinURLBuilder.h"
#include "core/Error.h"
#include "platform/NotificationPermission.h"
#include "platform/TokenStore.h"
#include "platform/URLOpener.h"

namespace pelorin {

namespace {

const QString noTokenMessage = QStringLiteral("Sign in with your browser or enter a Pelorin API token.");
const QString consumedMessage = QStringLiteral("This sign-in request was already used. Start a new one.");

// How a keyring call ended: the failure it ended with, or none. (A task cannot carry a bare
// exception_ptr: it keeps its own failure in one.)
struct KeyringEnd
{
    std::exception_ptr failure;
};

QCoro::Task<KeyringEnd> endOf(QCoro::Task<void> call)
{
    KeyringEnd end;
    try {
        co_await call;
    } catch (...) {
        end.failure = std::current_exception();
    }
    co_return end;
}

double allowedInterval(double seconds)
{
    return AppPreferences::allowedRefreshIntervals().contains(seconds) ? seconds : 300;
}

} // namespace

// --- keyring ------------------------------------------------------------------------------------------

void AppModel::restoreUnadoptedToken()
{
    if (!m_sessionController.restoreUnadoptedToken()) {
        return;
    }
    setHasToken(true);
    if (m_started) {
        setConnectionState(ConnectionState::connecting);
        restartRefreshLoop(true);
    }
}

// --- saving the account -------------------------------------------------------------------------------

QCoro::Task<bool> AppModel::saveSettings(QString baseURL, QString newToken, double refreshInterval,
                                         bool notificationsEnabled)
{
    return runSaveSettings(this, std::move(baseURL), std::move(newToken), refreshInterval, notificationsEnabled);
}

QCoro::Task<bool> AppModel::runSaveSettings(QPointer<AppModel> self, QString baseURL, QString newToken,
                                            double refreshInterval, bool notificationsEnabled)
{
    // One save at a time: a second waits for the first to end, then runs.
    auto saveTurnTask = self->m_saveQueue.tryEnter();
    const std::optional<TurnQueue::Turn> saveTurn = co_await saveTurnTask;
    if (!saveTurn || !self) {
        co_return false;
    }

    const QString trimmedURL = baseURL.trimmed();
    try {
        PelorinURLBuilder builder(trimmedURL);
        Q_UNUSED(builder);
    } catch (const Error& error) {
        self->setErrorMessage(error.message());
        self->setConnectionState(ConnectionState::failed);
        co_return false;
    }

    const QString trimmedToken = newToken.trimmed();
    if (!trimmedToken.isEmpty()) {
        const bool signInShowsProgress = self->m_browserSignInState.is<BrowserSignInState::Starting>() ||
                                         self->m_browserSignInState.is<BrowserSignInState::Waiting>();
        self->m_sessionController.cancelBrowserSignIn();
        self->m_sessionController.supersedeTokenRead();
        auto keyringTurnTask = self->m_sessionController.enterKeyring();
        std::optional<TurnQueue::Turn> keyringTurn = co_await keyringTurnTask;
        if (!keyringTurn || !self) {
            co_return false;
        }
        auto write = endOf(self->m_tokenStore.saveToken(trimmedToken));
        const KeyringEnd written = co_await write;
        const std::exception_ptr failure = written.failure;
        if (!self) {
            co_return false;
        }
        if (failure) {
            keyringTurn->release();
            self->setErrorMessage(messageOf(failure));
            self->setConnectionState(ConnectionState::failed);
            // Nothing polls any more: the cancelled sign-in must not look as if it waited.
            if (signInShowsProgress) {
                self->setBrowserSignInState(BrowserSignInState::idle());
            }
            self->restoreUnadoptedToken();
            co_return false;
        }
        const bool changed = self->m_sessionController.adoptToken(trimmedToken);
        keyringTurn->release();
        if (changed) {
            self->moveSession();
        }
        self->setBrowserSignInState(BrowserSignInState::idle());
    }

    if (self->m_sessionController.token().isEmpty()) {
        self->setErrorMessage(noTokenMessage);
        self->setConnectionState(ConnectionState::needsConfiguration);
        co_return false;
    }
    // From here on the save belongs to this session; a sign-out or another token while it waits
    // ends it.
    const quint64 session = self->m_pipeline.currentSession();

    self->setNotificationAuthorizationDenied(false);
    bool notificationsOn = notificationsEnabled;
    if (notificationsEnabled && !self->m_preferences.notificationsEnabled) {
        bool granted = false;
        if (NotificationPermission* permission = self->m_notificationPermission) {
            try {
                auto request = permission->request();
                granted = co_await request;
            } catch (...) {
                granted = false;
            }
        }
        if (!self || !self->m_pipeline.isCurrent(session)) {
            co_return false;
        }
        self->setNotificationAuthorizationDenied(!granted);
        notificationsOn = granted;
    }

    AppPreferences preferences = self->m_preferences;
    const bool newBaseURL = preferences.baseURL != trimmedURL;
    preferences.baseURL = trimmedURL;
    preferences.refreshInterval = allowedInterval(refreshInterval);
    preferences.notificationsEnabled = notificationsOn;
    self->setPreferencesField(std::move(preferences));
    self->savePreferences();
    if (newBaseURL) {
        self->moveSession();
    }
    const quint64 savedSession = self->m_pipeline.currentSession();

    self->setHasToken(!self->m_sessionController.token().isEmpty());
    self->m_pipeline.cancelFollowUp();
    self->dropClient();
    self->setErrorMessage(std::nullopt);
    self->setConnectionState(ConnectionState::connecting);
    self->restartRefreshLoop(false);
    auto pass = requestRefresh(self, RefreshCause::settingsChange);
    co_await pass;
    co_return self && self->m_pipeline.isCurrent(savedSession) && self->m_connectionState == ConnectionState::connected;
}

// --- signing out --------------------------------------------------------------------------------------

QCoro::Task<void> AppModel::clearToken()
{
    return runClearToken(this);
}

QCoro::Task<void> AppModel::runClearToken(QPointer<AppModel> self)
{
    self->cancelBrowserSignIn();
    self->m_sessionController.supersedeTokenRead();
    auto keyringTurnTask = self->m_sessionController.enterKeyring();
    std::optional<TurnQueue::Turn> keyringTurn = co_await keyringTurnTask;
    if (!keyringTurn || !self) {
        co_return;
    }
    auto removal = endOf(self->m_tokenStore.deleteToken());
    const KeyringEnd removed = co_await removal;
    const std::exception_ptr failure = removed.failure;
    if (!self) {
        co_return;
    }
    if (failure) {
        keyringTurn->release();
        self->setErrorMessage(messageOf(failure));
        self->restoreUnadoptedToken();
        co_return;
    }
    self->m_sessionController.dropToken();
    keyringTurn->release();

    self->moveSession();
    self->setHasToken(false);
    self->dropClient();
    self->stopLiveStore();
    self->setSnapshot(std::nullopt);
    self->setAvailableProjects({});
    self->m_pipeline.clearDashboard();
    self->setErrorMessage(std::nullopt);
    self->setConnectionState(ConnectionState::needsConfiguration);
    self->m_pipeline.cancelRefreshLoop();
    self->m_pipeline.cancelFollowUp();
}

// --- browser sign-in ----------------------------------------------------------------------------------

void AppModel::cancelBrowserSignIn()
{
    m_sessionController.cancelBrowserSignIn();
    setBrowserSignInState(BrowserSignInState::idle());
}

void AppModel::beginBrowserSignIn(QString baseURL)
{
    const QString trimmed = baseURL.trimmed();
    m_sessionController.cancelBrowserSignIn();
    try {
        PelorinURLBuilder builder(trimmed);
        Q_UNUSED(builder);
    } catch (const Error& error) {
        setBrowserSignInState(BrowserSignInState::failed(error.message()));
        return;
    }
    setBrowserSignInState(BrowserSignInState::starting());
    setErrorMessage(std::nullopt);
    const TaskSlot::Ticket ticket = m_sessionController.beginBrowserSignIn();
    runBrowserSignIn(this, trimmed, ticket.id, ticket.token);
}

void AppModel::reopenBrowserSignInApproval()
{
    if (const DeviceAuthorizationChallenge* challenge = m_browserSignInState.challenge()) {
        m_urlOpener.open(challenge->approvalURL);
    }
}

QCoro::Task<void> AppModel::runBrowserSignIn(QPointer<AppModel> self, QString baseURL, quint64 id, CancelToken token)
{
    // Ends the sign-in with a state; a cancelled task changes nothing.
    const auto end = [&self, &token, id](std::optional<BrowserSignInState> state) {
        if (!self || token.isCancelled()) {
            return;
        }
        if (state) {
            self->setBrowserSignInState(std::move(*state));
        }
        self->m_sessionController.finishBrowserSignIn(id);
    };
    // Ends it as failed, unless the failure is its cancellation.
    const auto fail = [&end](const std::exception_ptr& failure) {
        if (!isCancellation(failure)) {
            end(BrowserSignInState::failed(messageOf(failure)));
        }
    };

    // A client of its own, without a token, never cached.
    std::shared_ptr<PelorinAPIClient> client;
    std::optional<DeviceAuthorizationChallenge> challenge;
    try {
        client = std::make_shared<PelorinAPIClient>(APIClientConfiguration{baseURL, QString()}, self->m_clientTimers);
        auto request = client->startDeviceAuthorization(token);
        DeviceAuthorizationChallenge answer = co_await request;
        challenge = std::move(answer);
    } catch (...) {
        fail(std::current_exception());
        co_return;
    }
    if (!self || token.isCancelled()) {
        co_return;
    }
    self->setBrowserSignInState(BrowserSignInState::waiting(*challenge));
    self->m_urlOpener.open(challenge->approvalURL);

    DeviceAuthorizationPollResult decision;
    try {
        auto approval = client->waitForDeviceAuthorization(*challenge, self->m_clock, self->m_timers, token);
        decision = co_await approval;
    } catch (...) {
        fail(std::current_exception());
        co_return;
    }
    if (!self || token.isCancelled()) {
        co_return;
    }
    if (std::holds_alternative<DeviceAuthorizationExpired>(decision)) {
        end(BrowserSignInState::expired());
        co_return;
    }
    if (std::holds_alternative<DeviceAuthorizationConsumed>(decision)) {
        end(BrowserSignInState::failed(consumedMessage));
        co_return;
    }
    const QString approvedToken = std::get<DeviceAuthorizationApproved>(decision).token;

    // The keyring write waits its turn behind the user's earlier keyring actions.
    auto keyringTurnTask = self->m_sessionController.enterKeyring();
    std::optional<TurnQueue::Turn> keyringTurn = co_await keyringTurnTask;
    if (!keyringTurn || !self || token.isCancelled()) {
        co_return;
    }
    auto write = endOf(self->m_tokenStore.saveToken(approvedToken));
    const KeyringEnd written = co_await write;
    const std::exception_ptr failure = written.failure;
    if (!self) {
        co_return;
    }
    if (failure) {
        keyringTurn->release();
        end(BrowserSignInState::failed(messageOf(failure)));
        co_return;
    }
    if (token.isCancelled()) {
        // Cancelled (or superseded, or signed out) while the write ran: adopt nothing, and put the
        // keyring back to what the model holds before any later keyring action runs.
        const QString current = self->m_sessionController.token();
        try {
            if (current.isEmpty()) {
                auto removal = self->m_tokenStore.deleteToken();
                co_await removal;
            } else {
                auto restore = self->m_tokenStore.saveToken(current);
                co_await restore;
            }
        } catch (...) {
            // Nothing more can be done; the next keyring action still runs.
        }
        co_return;
    }
    self->m_sessionController.adoptToken(approvedToken);
    keyringTurn->release();

    self->moveSession();
    self->setHasToken(true);
    AppPreferences preferences = self->m_preferences;
    preferences.baseURL = baseURL;
    self->setPreferencesField(std::move(preferences));
    self->savePreferences();
    self->m_pipeline.cancelFollowUp();
    self->dropClient();
    self->setBrowserSignInState(BrowserSignInState::connected());
    self->setSessionRejected(false);
    self->setConnectionState(ConnectionState::connecting);
    self->restartRefreshLoop(false);
    auto pass = requestRefresh(self, RefreshCause::settingsChange);
    co_await pass;
    if (self) {
        self->m_sessionController.finishBrowserSignIn(id);
    }
}

} // namespace pelorin
