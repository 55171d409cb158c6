#pragma once

#include "core/TaskSlot.h"
#include "core/TurnQueue.h"
#include "core/WaitList.h"

#include <QCoroTask>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <utility>

namespace pelorin {

// The app model's sign-in coordination: the session token, the stored token's read at construction
// with what is asked for while it waits, the order of keyring operations and the browser sign-in
// task. It keeps the rules over that state; the model runs the keyring calls and publishes what they
// change. Main thread only.
class SessionController
{
public:
    SessionController() = default;
    SessionController(const SessionController&) = delete;
    SessionController& operator=(const SessionController&) = delete;

    // --- the session token ---------------------------------------------------------------------------
    // Empty while none is held.
    const QString& token() const { return m_token; }
    // Makes `token` the session's; the read's dropped answer is gone with it. Gives whether the
    // token changed.
    bool adoptToken(QString token);
    // Signs out: no token, and no dropped answer to take back.
    void dropToken();

    // --- the stored token's read ---------------------------------------------------------------------
    // The read has started; until it answers the model counts as configured.
    void beginTokenRead() { m_readingToken = true; }
    // The stored token is still being read from the token store.
    bool isReadingToken() const { return m_readingToken; }
    // Ends the read with its answer (nothing: no token, or a failed read) and wakes whoever waits
    // for it.
    void finishTokenRead(std::optional<QString> answer);
    // No longer counts the read as running; its answer is still taken when it comes. For the view
    // fixtures, which say themselves whether a token is held.
    void forgetTokenRead() { m_readingToken = false; }
    // A sign-out or a saved token asked for while the stored token is read wins over its answer.
    void supersedeTokenRead();
    // Takes the dropped answer back when the operation that dropped it failed; gives whether it did.
    bool restoreUnadoptedToken();
    // Resumes once the read has answered (await it in a loop over isReadingToken()); throws Cancelled
    // when the controller goes away first. Bind it to a named local before awaiting it.
    WaitList::Awaiter waitForTokenRead() { return m_tokenRead.wait(); }
    // A refresh asked for while the read runs is run once after it.
    void rememberRefreshAfterTokenRead() { m_refreshAfterTokenRead = true; }
    // Whether one was asked for; it is forgotten.
    bool takeRefreshAfterTokenRead() { return std::exchange(m_refreshAfterTokenRead, false); }

    // --- the keyring -----------------------------------------------------------------------------------
    // Every keyring operation runs alone, in the order asked for (the stored token's read first):
    // the turn is held until released; nothing when the controller went away first.
    QCoro::Task<std::optional<TurnQueue::Turn>> enterKeyring() { return m_keyringQueue.tryEnter(); }

    // --- the browser sign-in task ------------------------------------------------------------------------
    // Cancels a running sign-in and hands out the ticket of the next.
    TaskSlot::Ticket beginBrowserSignIn() { return m_browserSignIn.begin(); }
    void finishBrowserSignIn(quint64 id) { m_browserSignIn.finish(id); }
    void cancelBrowserSignIn() { m_browserSignIn.cancel(); }
    bool isBrowserSignInRunning() const { return m_browserSignIn.isRunning(); }

private:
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
