/*
 * Keeps the list of questions and carries the newest one to an answer or a failure. ask appends an
 * exchange and starts follow as a detached coroutine, which creates the run through start, polls
 * it in waitForAnswer and writes the outcome back by exchange id. After both awaits follow checks
 * that the session still exists and that its token is not cancelled, so a stopped question cannot
 * overwrite newer state. stop cancels that token and then asks the service to cancel the run.
 */
#include "asknimbra/AskNimbraSession.h"

#include "asknimbra/LogCategories.h"
#include "asknimbra/NimbraChatError.h"
#include "asknimbra/NimbraChatReads.h"
#include "client/PelorinAPIError.h"
#include "core/Error.h"
#include "core/Sleep.h"
#include "core/TextHelpers.h"
#include "platform/DetachedTask.h"

#include <QUuid>

namespace pelorin {

namespace {

const QString connectFirst = QStringLiteral("Connect Pelorin first.");

} // namespace

AskNimbraSession::AskNimbraSession(ClientProvider client, Clock& clock, TimerSource& timers, QObject* parent)
    : QObject(parent), m_client(std::move(client)), m_clock(clock), m_timers(timers),
      m_conversationID(NimbraChatReads::newLowercaseUUID())
{}

AskNimbraSession::~AskNimbraSession() = default;

std::optional<QString> AskNimbraSession::sponsor(const QStringList& order, const QList<PelorinProject>& projects,
                                                 const std::optional<QString>& userID)
{
    if (order.isEmpty()) {
        return std::nullopt;
    }
    if (userID) {
        // The order drives the outer loop, so with the order B, A and both projects owned, B wins
        // however the projects are listed. An id with no matching project is skipped here but can
        // still be the fallback below.
        for (const QString& id : order) {
            for (const PelorinProject& project : projects) {
                if (project.id == id && project.ownerUserID == userID) {
                    return id;
                }
            }
        }
    }
    return order.first();
}

void AskNimbraSession::ask(const QString& question, const std::optional<QString>& sponsor)
{
    const QString prompt = question.trimmed();
    // isAsking looks at the last exchange alone; refusing a second question here keeps an asking
    // exchange from being buried under a newer one.
    if (prompt.isEmpty() || isAsking()) {
        return;
    }
    Exchange exchange{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), prompt,
                      Exchange::Asking{m_clock.nowMilliseconds()}, std::nullopt};
    // Copied while the exchange still holds it: the append below moves the exchange away.
    const QString exchangeID = exchange.id;
    m_exchanges.append(std::move(exchange));
    Q_EMIT exchangesChanged();

    // The exchange is already in the list, so a missing client shows as a failed question instead
    // of the text vanishing.
    std::shared_ptr<PelorinAPIClient> client = m_client ? m_client() : nullptr;
    if (!client) {
        setState(exchangeID, Exchange::Failed{connectFirst});
        return;
    }
    const TaskSlot::Ticket ticket = m_follow.begin();
    runDetached(follow(this, std::move(client), prompt, m_conversationID, sponsor, exchangeID, ticket.token),
                lcAskNimbra(), QStringLiteral("a question's run"));
}

void AskNimbraSession::stop()
{
    if (!isAsking()) {
        return;
    }
    // Cancelled before the state is written, so follow finds its token cancelled when it resumes
    // and leaves "Stopped." in place.
    m_follow.cancel();
    // A copy, because setState emits a signal, and a slot that changes the list could leave a
    // reference dangling.
    const Exchange last = m_exchanges.last();
    setState(last.id, Exchange::Failed{QStringLiteral("Stopped.")});
    // A portfolio run may name no project: with no project to address, the run finishes on its own.
    if (!last.runID || !m_sponsorProjectID || m_sponsorProjectID->isEmpty()) {
        return;
    }
    if (std::shared_ptr<PelorinAPIClient> client = m_client ? m_client() : nullptr) {
        runDetached(cancelRun(std::move(client), *m_sponsorProjectID, *last.runID), lcAskNimbra(),
                    QStringLiteral("the cancel of a stopped run"));
    }
}

void AskNimbraSession::startNewConversation()
{
    // Must come before the list is cleared: stop finds the asking question and its run id in the
    // last exchange.
    stop();
    if (!m_exchanges.isEmpty()) {
        m_exchanges.clear();
        Q_EMIT exchangesChanged();
    }
    m_conversationID = NimbraChatReads::newLowercaseUUID();
}

QCoro::Task<void> AskNimbraSession::follow(QPointer<AskNimbraSession> self, std::shared_ptr<PelorinAPIClient> client,
                                           QString prompt, QString conversationID, std::optional<QString> sponsor,
                                           QString exchangeID, CancelToken token)
{
    // The task keeps its client until it ends, so a question asked before a sign-out still ends
    // with an answer or a failure instead of asking forever.
    const QPointer<PelorinAPIClient> reads(client.get());
    // Taken while the session is still there. The wait below gets these references instead of the
    // session, so it can resume after the session is destroyed; the clock and timers must outlive
    // the task.
    Clock& clock = self->m_clock;
    TimerSource& timers = self->m_timers;
    try {
        NimbraChatRun run = co_await start(reads, prompt, conversationID, sponsor, token);
        if (!self || token.isCancelled()) {
            co_return;
        }
        // The project is stored right before the run id, with no await between them, so stop never
        // pairs a new run id with an earlier question's project.
        self->setSponsorProjectID(run.projectID);
        self->setRunID(exchangeID, run.id);
        // Copied first because the call below moves the run in the same argument list, where the
        // order of evaluation is not fixed.
        const QString projectID = run.projectID;
        QString text = co_await waitForAnswer(reads, projectID, std::move(run), clock, timers, token);
        if (!self || token.isCancelled()) {
            co_return;
        }
        // After an answer the same failure counts as new and is logged again.
        self->m_loggedFailure.clear();
        self->setState(exchangeID, Exchange::Answered{std::move(text)});
    } catch (const Cancelled&) {
    } catch (const std::exception& error) {
        if (self && !token.isCancelled()) {
            self->noteFailure(loggedFailure(error, client->host()));
            self->setState(exchangeID, Exchange::Failed{messageOf(error)});
        }
    }
}

void AskNimbraSession::noteFailure(const QString& logged)
{
    // Once per failure: asking again into the same outage says nothing new.
    if (logged != m_loggedFailure) {
        qCWarning(lcAskNimbra, "a question to Nimbra failed: %s", qUtf8Printable(logged));
        m_loggedFailure = logged;
    }
}

QCoro::Task<void> AskNimbraSession::cancelRun(std::shared_ptr<PelorinAPIClient> client, QString projectID,
                                              QString runID)
{
    try {
        // The read takes a weak pointer; the shared one held by this coroutine keeps the client
        // alive until the reply.
        co_await NimbraChatReads::cancelNimbraChat(QPointer<PelorinAPIClient>(client.get()), projectID, runID, {});
    } catch (...) {
        // Stopping has already happened here; the service's run ends on its own if this failed.
    }
}

QCoro::Task<NimbraChatRun> AskNimbraSession::start(QPointer<PelorinAPIClient> client, QString prompt,
                                                   QString conversationID, std::optional<QString> fallbackSponsor,
                                                   CancelToken token)
{
    // co_await is not allowed inside a catch block, so the handler only notes the missing endpoint
    // and the fallback is asked after it.
    bool missingEndpoint = false;
    try {
        NimbraChatRun run = co_await NimbraChatReads::askPortfolioNimbra(client, prompt, conversationID, token);
        co_return run;
    } catch (const PelorinAPIError& error) {
        // A 404 or 405 goes on to the fallback. A server error such as 500, or an error of another
        // kind, is thrown on and fails the question.
        if (error.kind() != PelorinAPIError::Kind::server || (error.status() != 404 && error.status() != 405)) {
            throw;
        }
        missingEndpoint = true;
    }
    Q_ASSERT(missingEndpoint);
    if (!fallbackSponsor) {
        throw NimbraChatError::failed(connectFirst);
    }
    NimbraChatRun run = co_await NimbraChatReads::askNimbra(client, *fallbackSponsor, prompt, conversationID, token);
    // The polls and the cancel both address a run by its project, so an empty one is filled with
    // the project it was asked under.
    if (run.projectID.isEmpty()) {
        run.projectID = *fallbackSponsor;
    }
    co_return run;
}

QCoro::Task<QString> AskNimbraSession::waitForAnswer(QPointer<PelorinAPIClient> client, QString projectID,
                                                     NimbraChatRun run, Clock& clock, TimerSource& timers,
                                                     CancelToken token)
{
    // The 400 seconds start once the run has been created, not when the question was typed. With a
    // poll each 1.5 seconds that leaves room for at most 267 waits, fewer as the reads take time.
    const qint64 deadline = clock.nowMilliseconds() + answerDeadline.count();
    // Kept apart because current is replaced by each poll.
    const QString runID = run.id;
    NimbraChatRun current = std::move(run);
    for (;;) {
        token.throwIfCancelled();
        // Success is tested before the general end check, which would otherwise report a succeeded
        // run that counts as terminal as a failure.
        if (current.hasSucceeded()) {
            if (auto answer = current.answer()) {
                co_return *answer;
            }
            // The polls pass false for this flag. When a succeeded run carries no answer, it is
            // read once more with true before giving up.
            const NimbraChatRun full = co_await NimbraChatReads::nimbraChatRun(client, projectID, runID, true, token);
            if (auto answer = full.answer()) {
                co_return *answer;
            }
            throw NimbraChatError::failed(
                QStringLiteral("Nimbra finished without a readable answer. Open the board to see the run."));
        }
        if (current.isTerminal()) {
            throw NimbraChatError::failed(
                nilIfEmpty(current.errorMessage).value_or(QStringLiteral("Nimbra could not finish this answer.")));
        }
        // The limit is checked only before a wait: a run that ends in the read after it still counts.
        if (clock.nowMilliseconds() >= deadline) {
            throw NimbraChatError::timedOut();
        }
        co_await sleepFor(timers, pollInterval, token);
        current = co_await NimbraChatReads::nimbraChatRun(client, projectID, runID, false, token);
    }
}

qsizetype AskNimbraSession::indexOf(const QString& exchangeID) const
{
    for (qsizetype i = 0; i < m_exchanges.size(); ++i) {
        if (m_exchanges.at(i).id == exchangeID) {
            return i;
        }
    }
    return -1;
}

void AskNimbraSession::setState(const QString& exchangeID, Exchange::State state)
{
    const qsizetype index = indexOf(exchangeID);
    // An exchange removed by a new conversation is not found and the write is dropped. An equal
    // state is dropped too, so listeners are not told of a change that did not happen.
    if (index < 0 || m_exchanges.at(index).state == state) {
        return;
    }
    m_exchanges[index].state = std::move(state);
    Q_EMIT exchangesChanged();
}

void AskNimbraSession::setRunID(const QString& exchangeID, const QString& runID)
{
    const qsizetype index = indexOf(exchangeID);
    if (index < 0 || m_exchanges.at(index).runID == runID) {
        return;
    }
    m_exchanges[index].runID = runID;
    Q_EMIT exchangesChanged();
}

void AskNimbraSession::setSponsorProjectID(const QString& projectID)
{
    if (m_sponsorProjectID == projectID) {
        return;
    }
    m_sponsorProjectID = projectID;
    Q_EMIT sponsorProjectIDChanged();
}

} // namespace pelorin
