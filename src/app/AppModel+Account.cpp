/*
 * Changes the account the app model works with: saving settings, signing out and signing in
 * through the browser. Each flow is a coroutine that holds the model through a QPointer and checks
 * it after waiting, since the model may be gone by then. The session controller does the keyring
 * work and reports a change as done, refused or abandoned. A changed token or base URL moves the
 * ledger to a new session, by which waiting work notices that it is out of date. Successful saves
 * and sign-ins then drop the client, restart the refresh loop and wait for one pass.
 */
#include "app/AppModel.h"
#include "app/LogCategories.h"
#include "client/PelorinAPIClient.h"
#include "client/PelorinURLBuilder.h"
#include "core/Error.h"
#include "platform/DetachedTask.h"
#include "platform/NotificationPermission.h"
#include "platform/URLOpener.h"

namespace pelorin {

namespace {

const QString noTokenMessage = QStringLiteral("Sign in with your browser or enter a Pelorin API token.");
const QString consumedMessage = QStringLiteral("This sign-in request was already used. Start a new one.");

// An interval that isn't exactly one of the allowed values becomes 300 seconds.
double allowedInterval(double seconds)
{
    return AppPreferences::allowedRefreshIntervals().contains(seconds) ? seconds : 300;
}

} // namespace

// --- the keyring --------------------------------------------------------------------------------------

void AppModel::showRestoredToken()
{
    setHasToken(true);
    // Before the model has started only the flag changes. The other restarts below pass false and
    // request their own pass right after.
    if (m_started) {
        setConnectionState(ConnectionState::connecting);
        restartRefreshLoop(true);
    }
}

// --- saving the account -------------------------------------------------------------------------------

QCoro::Task<bool> AppModel::saveSettings(QString baseURL, QString newToken, double refreshInterval,
                                         bool notificationsEnabled)
{
    // The coroutine gets a guarded pointer instead of using this, so a model destroyed during a
    // wait is noticed rather than used.
    return runSaveSettings(this, std::move(baseURL), std::move(newToken), refreshInterval, notificationsEnabled);
}

QCoro::Task<bool> AppModel::runSaveSettings(QPointer<AppModel> self, QString baseURL, QString newToken,
                                            double refreshInterval, bool notificationsEnabled)
{
    // One save at a time: a second waits for the first to end, then runs.
    auto saveTurnTask = self->m_saveQueue.tryEnter();
    // The turn lives in this coroutine's frame, so it is held through every later wait and given
    // up on any return.
    const std::optional<TurnQueue::Turn> saveTurn = co_await saveTurnTask;
    if (!saveTurn || !self) {
        co_return false;
    }

    const QString trimmedURL = baseURL.trimmed();
    try {
        // Built only for its check: an address it rejects throws here, before the keyring, the
        // preferences or the session are touched.
        PelorinURLBuilder builder(trimmedURL);
        Q_UNUSED(builder);
    } catch (const Error& error) {
        self->setErrorMessage(error.message());
        self->setConnectionState(ConnectionState::failed);
        co_return false;
    }

    const QString trimmedToken = newToken.trimmed();
    // A blank token field means keep the current token, not remove it.
    if (!trimmedToken.isEmpty()) {
        auto saving = saveNewToken(self, trimmedToken);
        const bool saved = co_await saving;
        if (!saved || !self) {
            co_return false;
        }
    }

    if (self->m_sessionController.token().isEmpty()) {
        self->setErrorMessage(noTokenMessage);
        self->setConnectionState(ConnectionState::needsConfiguration);
        co_return false;
    }
    // From here on the save belongs to this session; a sign-out or another token while it waits
    // ends it.
    const quint64 session = self->m_ledger.currentSession();

    self->setNotificationAuthorizationDenied(false);
    auto asking = notificationSwitch(self, notificationsEnabled, session);
    const std::optional<bool> notificationsOn = co_await asking;
    // An empty result means the save is out of date and stops. A plain false is an answer: the
    // save goes on with notifications off.
    if (!notificationsOn || !self) {
        co_return false;
    }

    // Copied only after the waits, so changes made to other preferences meanwhile are not
    // overwritten.
    AppPreferences preferences = self->m_preferences;
    preferences.baseURL = trimmedURL;
    preferences.refreshInterval = allowedInterval(refreshInterval);
    preferences.notificationsEnabled = *notificationsOn;
    auto applying = applySavedAccount(self, std::move(preferences));
    const bool connected = co_await applying;
    co_return connected;
}

QCoro::Task<bool> AppModel::saveNewToken(QPointer<AppModel> self, QString token)
{
    // Noted before the cancel and the wait, because it decides below whether a refused save has to
    // reset the sign-in display.
    const bool signInShowsProgress = self->m_browserSignInState.is<BrowserSignInState::Starting>() ||
                                     self->m_browserSignInState.is<BrowserSignInState::Waiting>();
    self->m_sessionController.cancelBrowserSignIn();
    auto saving = self->m_sessionController.saveToken(std::move(token));
    const SessionController::TokenChange change = co_await saving;
    if (!self || std::holds_alternative<SessionController::Abandoned>(change)) {
        co_return false;
    }
    if (const auto* refused = std::get_if<SessionController::Refused>(&change)) {
        self->setErrorMessage(messageOf(refused->failure));
        self->setConnectionState(ConnectionState::failed);
        // Nothing polls any more: the cancelled sign-in must not look as if it waited.
        if (signInShowsProgress) {
            self->setBrowserSignInState(BrowserSignInState::idle());
        }
        // Comes after the failure is set: on a started model the restored token moves the state on
        // from failed to connecting, while the error message stays.
        if (refused->restored) {
            self->showRestoredToken();
        }
        co_return false;
    }
    // Saving the token already in use keeps the session, so work under way for it stays valid.
    if (std::get<SessionController::Done>(change).tokenChanged) {
        self->moveSession();
    }
    self->setBrowserSignInState(BrowserSignInState::idle());
    co_return true;
}

QCoro::Task<std::optional<bool>> AppModel::notificationSwitch(QPointer<AppModel> self, bool wanted, quint64 session)
{
    // Turning them on asks; a request that fails counts as refused.
    if (!wanted || self->m_preferences.notificationsEnabled) {
        // Switching off needs no permission, and notifications that are already on are not asked
        // about again.
        co_return wanted;
    }
    // Stays false when there is no permission service, which then counts as a refusal too.
    bool granted = false;
    if (NotificationPermission* permission = self->m_notificationPermission) {
        try {
            auto request = permission->request();
            granted = co_await request;
        } catch (...) {
            granted = false;
        }
    }
    // The user may take long to answer; a session that moved meanwhile gets neither the denied
    // flag nor the new preferences.
    if (!self || !self->m_ledger.isCurrent(session)) {
        co_return std::nullopt;
    }
    self->setNotificationAuthorizationDenied(!granted);
    co_return granted;
}

QCoro::Task<bool> AppModel::applySavedAccount(QPointer<AppModel> self, AppPreferences preferences)
{
    // Compared before the next line replaces the stored preferences; afterwards the two would
    // always match.
    const bool newBaseURL = self->m_preferences.baseURL != preferences.baseURL;
    self->setPreferencesField(std::move(preferences));
    self->savePreferences();
    if (newBaseURL) {
        self->moveSession();
    }
    // Taken after the possible move above, so the check at the end fails only for a session change
    // made during the pass.
    const quint64 savedSession = self->m_ledger.currentSession();

    self->setHasToken(!self->m_sessionController.token().isEmpty());
    self->m_ledger.cancelFollowUp();
    // Done even when the address is unchanged, since a new token may have been saved just before.
    self->dropClient();
    self->setErrorMessage(std::nullopt);
    self->setConnectionState(ConnectionState::connecting);
    self->restartRefreshLoop(false);
    auto pass = requestRefresh(self, RefreshCause::settingsChange);
    co_await pass;
    // True only if the model still exists, the session is the one saved and the state is connected
    // once the pass ends. A sign-out during the pass gives false although the settings were
    // stored.
    co_return self && self->m_ledger.isCurrent(savedSession) && self->m_connectionState == ConnectionState::connected;
}

// --- signing out --------------------------------------------------------------------------------------

QCoro::Task<void> AppModel::clearToken()
{
    return runClearToken(this);
}

QCoro::Task<void> AppModel::runClearToken(QPointer<AppModel> self)
{
    // Ends a pending sign-in first, so that a late approval doesn't sign the user in again after
    // the removal.
    self->cancelBrowserSignIn();
    auto removal = self->m_sessionController.removeToken();
    const SessionController::TokenChange change = co_await removal;
    if (!self || std::holds_alternative<SessionController::Abandoned>(change)) {
        co_return;
    }
    // A refused removal leaves the session, snapshot and projects as they were; only the error is
    // shown, and a restored token is taken up again.
    if (const auto* refused = std::get_if<SessionController::Refused>(&change)) {
        self->setErrorMessage(messageOf(refused->failure));
        if (refused->restored) {
            self->showRestoredToken();
        }
        co_return;
    }

    // The session moves before the data is cleared, so work still waiting under the old one no
    // longer counts as current.
    self->moveSession();
    self->setHasToken(false);
    self->dropClient();
    self->stopLiveStore();
    self->setSnapshot(std::nullopt);
    self->setAvailableProjects({});
    self->m_dashboard.clear();
    self->setErrorMessage(std::nullopt);
    self->setConnectionState(ConnectionState::needsConfiguration);
    self->m_ledger.cancelRefreshLoop();
    self->m_ledger.cancelFollowUp();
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
    // An earlier attempt ends even if the new address turns out to be invalid.
    m_sessionController.cancelBrowserSignIn();
    try {
        PelorinURLBuilder builder(trimmed);
        Q_UNUSED(builder);
    } catch (const Error& error) {
        setBrowserSignInState(BrowserSignInState::failed(error.message()));
        return;
    }
    // Set before the coroutine starts, so that the states it sets itself come later and are not
    // overwritten.
    setBrowserSignInState(BrowserSignInState::starting());
    setErrorMessage(std::nullopt);
    const TaskSlot::Ticket ticket = m_sessionController.beginBrowserSignIn();
    runDetached(runBrowserSignIn(this, trimmed, ticket.id, ticket.token), lcApp(),
                QStringLiteral("the browser sign-in"));
}

void AppModel::reopenBrowserSignInApproval()
{
    // There is a challenge only in some states; without one the call does nothing.
    if (const DeviceAuthorizationChallenge* challenge = m_browserSignInState.challenge()) {
        m_urlOpener.open(challenge->approvalURL);
    }
}

void AppModel::endBrowserSignIn(quint64 id, const CancelToken& token, BrowserSignInState state)
{
    // A cancelled sign-in changes nothing.
    if (token.isCancelled()) {
        return;
    }
    setBrowserSignInState(std::move(state));
    m_sessionController.finishBrowserSignIn(id);
}

void AppModel::failBrowserSignIn(quint64 id, const CancelToken& token, const std::exception_ptr& failure)
{
    // A cancellation is no failure to show: whoever cancelled sets the next state.
    if (!isCancellation(failure)) {
        endBrowserSignIn(id, token, BrowserSignInState::failed(messageOf(failure)));
    }
}

// Asks for a challenge, opens its approval page, then waits for the decision. After each wait both
// the model and the cancel token are checked, so a cancelled attempt can't overwrite the state of
// a newer one.
QCoro::Task<void> AppModel::runBrowserSignIn(QPointer<AppModel> self, QString baseURL, quint64 id, CancelToken token)
{
    // A client of its own, without a token, never cached.
    std::shared_ptr<PelorinAPIClient> client;
    std::optional<DeviceAuthorizationChallenge> challenge;
    try {
        client = std::make_shared<PelorinAPIClient>(APIClientConfiguration{baseURL, QString()}, self->m_clientTimers);
        auto request = client->startDeviceAuthorization(token);
        DeviceAuthorizationChallenge answer = co_await request;
        challenge = std::move(answer);
    } catch (...) {
        if (self) {
            self->failBrowserSignIn(id, token, std::current_exception());
        }
        co_return;
    }
    if (!self || token.isCancelled()) {
        co_return;
    }
    // Set before the page opens, so the challenge is already there for reopening the approval.
    self->setBrowserSignInState(BrowserSignInState::waiting(*challenge));
    self->m_urlOpener.open(challenge->approvalURL);

    DeviceAuthorizationPollResult decision;
    try {
        auto approval = client->waitForDeviceAuthorization(*challenge, self->m_clock, self->m_timers, token);
        decision = co_await approval;
    } catch (...) {
        if (self) {
            self->failBrowserSignIn(id, token, std::current_exception());
        }
        co_return;
    }
    if (!self || token.isCancelled()) {
        co_return;
    }
    if (const auto* approved = std::get_if<DeviceAuthorizationApproved>(&decision)) {
        auto signingIn = adoptSignIn(self, baseURL, approved->token, id, token);
        co_await signingIn;
    } else if (std::holds_alternative<DeviceAuthorizationExpired>(decision)) {
        self->endBrowserSignIn(id, token, BrowserSignInState::expired());
    } else {
        // Any result other than approved or expired is reported as a request already used.
        self->endBrowserSignIn(id, token, BrowserSignInState::failed(consumedMessage));
    }
}

QCoro::Task<void> AppModel::adoptSignIn(QPointer<AppModel> self, QString baseURL, QString approvedToken, quint64 id,
                                        CancelToken token)
{
    // The keyring write waits its turn behind the user's earlier keyring actions.
    auto saving = self->m_sessionController.saveApprovedToken(std::move(approvedToken), token);
    const SessionController::TokenChange change = co_await saving;
    if (!self || std::holds_alternative<SessionController::Abandoned>(change)) {
        co_return;
    }
    if (const auto* refused = std::get_if<SessionController::Refused>(&change)) {
        self->endBrowserSignIn(id, token, BrowserSignInState::failed(messageOf(refused->failure)));
        if (refused->restored) {
            self->showRestoredToken();
        }
        co_return;
    }

    // Moves the session without asking whether the token differs, unlike a token saved by hand.
    self->moveSession();
    self->setHasToken(true);
    AppPreferences preferences = self->m_preferences;
    // The address is stored only now, after approval and the keyring write, so a failed sign-in
    // leaves the previous one in place.
    preferences.baseURL = baseURL;
    self->setPreferencesField(std::move(preferences));
    self->savePreferences();
    self->m_ledger.cancelFollowUp();
    self->dropClient();
    // Tells that the sign-in succeeded, before the first pass has shown whether the service can be
    // reached.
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
