#include "app/SessionController.h"

#include "platform/TokenStore.h"

#include <utility>

namespace pelorin {

namespace {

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

// Puts the keyring back to `token` (none: no item).
QCoro::Task<void> putBack(const TokenStore& store, QString token)
{
    try {
        if (token.isEmpty()) {
            auto removal = store.deleteToken();
            co_await removal;
        } else {
            auto restore = store.saveToken(std::move(token));
            co_await restore;
        }
    } catch (...) {
        // Nothing more can be done; the next change still runs.
    }
}

} // namespace

// --- changes of the stored token ---------------------------------------------------------------------

QCoro::Task<SessionController::TokenChange> SessionController::saveToken(QString token)
{
    supersedeTokenRead();
    return save(this, std::move(token), CancelToken());
}

QCoro::Task<SessionController::TokenChange> SessionController::saveApprovedToken(QString token, CancelToken cancel)
{
    return save(this, std::move(token), std::move(cancel));
}

QCoro::Task<SessionController::TokenChange> SessionController::removeToken()
{
    supersedeTokenRead();
    return remove(this);
}

QCoro::Task<SessionController::TokenChange> SessionController::save(QPointer<SessionController> self, QString token,
                                                                    CancelToken cancel)
{
    // The turn is taken at once: the order of changes is the order they were asked for.
    auto turnTask = self->m_keyringQueue.tryEnter();
    const std::optional<TurnQueue::Turn> turn = co_await turnTask;
    if (!turn || !self || cancel.isCancelled()) {
        co_return Abandoned{};
    }
    auto write = endOf(self->m_store.saveToken(token));
    const KeyringEnd written = co_await write;
    if (!self) {
        co_return Abandoned{};
    }
    if (written.failure) {
        co_return self->refuse(written.failure);
    }
    if (cancel.isCancelled()) {
        // Cancelled (or superseded, or signed out) while the write ran: adopt nothing, and put the
        // keyring back to what the session holds before any later change runs.
        auto restore = putBack(self->m_store, self->m_token);
        co_await restore;
        co_return Abandoned{};
    }
    co_return Done{self->adoptToken(std::move(token))};
}

QCoro::Task<SessionController::TokenChange> SessionController::remove(QPointer<SessionController> self)
{
    auto turnTask = self->m_keyringQueue.tryEnter();
    const std::optional<TurnQueue::Turn> turn = co_await turnTask;
    if (!turn || !self) {
        co_return Abandoned{};
    }
    auto removal = endOf(self->m_store.deleteToken());
    const KeyringEnd removed = co_await removal;
    if (!self) {
        co_return Abandoned{};
    }
    if (removed.failure) {
        co_return self->refuse(removed.failure);
    }
    const bool changed = !self->m_token.isEmpty();
    self->m_token.clear();
    self->m_unadoptedToken.reset();
    co_return Done{changed};
}

bool SessionController::adoptToken(QString token)
{
    const bool changed = m_token != token;
    m_token = std::move(token);
    m_unadoptedToken.reset();
    return changed;
}

SessionController::Refused SessionController::refuse(std::exception_ptr failure)
{
    // The change that made the read's answer be dropped did not change the keyring: the stored token
    // is still the one the read found.
    bool restored = false;
    if (m_unadoptedToken && m_token.isEmpty()) {
        m_token = *std::exchange(m_unadoptedToken, std::nullopt);
        restored = true;
    }
    return Refused{std::move(failure), restored};
}

// --- the stored token's read -------------------------------------------------------------------------

QCoro::Task<bool> SessionController::readToken()
{
    m_readingToken = true;
    return read(this);
}

QCoro::Task<bool> SessionController::read(QPointer<SessionController> self)
{
    auto turnTask = self->m_keyringQueue.tryEnter();
    const std::optional<TurnQueue::Turn> turn = co_await turnTask;
    if (!turn || !self) {
        co_return false;
    }
    std::optional<QString> answer;
    try {
        auto reading = self->m_store.readToken();
        answer = co_await reading;
    } catch (...) {
        // A failed read counts as no token; its error is not shown.
        answer.reset();
    }
    if (!self) {
        co_return false;
    }
    self->finishTokenRead(std::move(answer));
    co_return true;
}

void SessionController::finishTokenRead(std::optional<QString> answer)
{
    m_readingToken = false;
    // A sign-out or a saved token asked for while the read waited wins over its answer: they changed
    // (or are changing) the token themselves.
    if (!m_tokenReadSuperseded) {
        m_token = answer.value_or(QString());
    } else if (answer && !answer->isEmpty()) {
        m_unadoptedToken = std::move(answer);
    }
    m_tokenRead.notifyAll();
}

void SessionController::supersedeTokenRead()
{
    if (m_readingToken) {
        m_tokenReadSuperseded = true;
    }
}

} // namespace pelorin
