#pragma once

#include "core/CancelToken.h"
#include "core/TaskSlot.h"
#include "core/TurnQueue.h"
#include "core/WaitList.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>
#include <exception>
#include <optional>
#include <utility>
#include <variant>

namespace pelorin {

class TokenStore;

// The session token and the keyring item that keeps it between runs, held in step: the stored
// token's read at construction (with what is asked for while it waits), every change of the item
// in its turn, one at a time in the order asked for, and the browser sign-in task. The model
// publishes what a change did. Main thread only.
class SessionController final : public QObject
{
    Q_OBJECT

public:
    // `store` must outlive the controller.
    explicit SessionController(TokenStore& store) : m_store(store) {}
    SessionController(const SessionController&) = delete;
    SessionController& operator=(const SessionController&) = delete;

    // --- the session token ---------------------------------------------------------------------------
    // Empty while none is held.
    const QString& token() const { return m_token; }

    // --- changes of the stored token -----------------------------------------------------------------
    // The keyring and the session both hold the change: for a save, whether the token is another one.
    struct Done
    {
        bool tokenChanged = false;
    };
    // The keyring refused: the session's token is unchanged, or it is the stored token's read's
    // answer again (`restored`), which the change had dropped.
    struct Refused
    {
        std::exception_ptr failure;
        bool restored = false;
    };
    // Nothing to publish: the controller went away, or the change was cancelled (the keyring holds
    // the session's token again).
    struct Abandoned
    {};
    using TokenChange = std::variant<Done, Refused, Abandoned>;

    // A token the user gave: stores it and makes it the session's. It wins over the stored token's
    // read still running, whatever that finds.
    QCoro::Task<TokenChange> saveToken(QString token);
    // A token a browser sign-in was given: the same, unless `cancel` fires first. Cancelled while the
    // keyring writes it, the keyring is put back to the session's token before any later change.
    QCoro::Task<TokenChange> saveApprovedToken(QString token, CancelToken cancel);
    // Signs out: removes the stored token (removing none is no failure) and drops the session's. It
    // wins over the stored token's read still running.
    QCoro::Task<TokenChange> removeToken();

    // --- the stored token's read ---------------------------------------------------------------------
    // Reads the stored token in the keyring's first turn, so that every change asked for meanwhile
    // comes after it; until it answers the model counts as configured. A failed read counts as no
    // token. Gives whether it answered (not when the controller went away first). Call it once.
    QCoro::Task<bool> readToken();
    // The stored token is still being read from the token store.
    bool isReadingToken() const { return m_readingToken; }
    // No longer counts the read as running; its answer is still taken when it comes. For the view
    // fixtures, which say themselves whether a token is held.
    void forgetTokenRead() { m_readingToken = false; }
    // Resumes once the read has answered (await it in a loop over isReadingToken()); throws Cancelled
    // when the controller goes away first. Bind it to a named local before awaiting it.
    WaitList::Awaiter waitForTokenRead() { return m_tokenRead.wait(); }
    // A refresh asked for while the read runs is run once after it.
    void rememberRefreshAfterTokenRead() { m_refreshAfterTokenRead = true; }
    // Whether one was asked for; it is forgotten.
    bool takeRefreshAfterTokenRead() { return std::exchange(m_refreshAfterTokenRead, false); }

    // --- the browser sign-in task ------------------------------------------------------------------------
    // Cancels a running sign-in and hands out the ticket of the next.
    TaskSlot::Ticket beginBrowserSignIn() { return m_browserSignIn.begin(); }
    void finishBrowserSignIn(quint64 id) { m_browserSignIn.finish(id); }
    void cancelBrowserSignIn() { m_browserSignIn.cancel(); }
    bool isBrowserSignInRunning() const { return m_browserSignIn.isRunning(); }

private:
    static QCoro::Task<bool> read(QPointer<SessionController> self);
    static QCoro::Task<TokenChange> save(QPointer<SessionController> self, QString token, CancelToken cancel);
    static QCoro::Task<TokenChange> remove(QPointer<SessionController> self);

    // Makes `token` the session's; the read's dropped answer is gone with it. Gives whether the
    // token changed.
    bool adoptToken(QString token);
    // Ends the read with its answer (nothing: no token, or a failed read) and wakes whoever waits
    // for it.
    void finishTokenRead(std::optional<QString> answer);
    // A sign-out or a saved token asked for while the stored token is read wins over its answer.
    void supersedeTokenRead();
    // The keyring refused a change: takes the read's dropped answer back, which it still holds.
    Refused refuse(std::exception_ptr failure);

    TokenStore& m_store;
    QString m_token;

    // The stored token's read at construction, and a refresh asked for while it waits.
    bool m_readingToken = false;
    bool m_tokenReadSuperseded = false;
    std::optional<QString> m_unadoptedToken;
    bool m_refreshAfterTokenRead = false;
    WaitList m_tokenRead;

    TaskSlot m_browserSignIn;
    TurnQueue m_keyringQueue;
};

} // namespace pelorin
