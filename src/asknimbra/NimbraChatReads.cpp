/*
 * Builds the path and body for each assistant call and sends it through the client that
 * PelorinAPIClient::require gives for the guarded pointer and the cancel token. The ask functions
 * return a created run, whose ids can then be used to read or cancel it. The coroutines take their
 * arguments by value, so these live in the coroutine frame across co_await.
 */
#include "asknimbra/NimbraChatReads.h"

#include "asknimbra/NimbraChatRequest.h"
#include "asknimbra/PortfolioNimbraAskRequest.h"
#include "client/IgnoredResponse.h"
#include "client/PathSegment.h"

#include <QUuid>

namespace pelorin::NimbraChatReads {

namespace {

QString runPath(const QString& projectID, const QString& runID)
{
    // Ids "p1" and "r1" give "projects/p1/agent-runs/r1", to which the cancel call adds its
    // suffix.
    return QStringLiteral("projects/") + encodePathSegment(projectID) + QStringLiteral("/agent-runs/") +
           encodePathSegment(runID);
}

} // namespace

QString newLowercaseUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

QCoro::Task<NimbraChatRun> askPortfolioNimbra(QPointer<PelorinAPIClient> client, QString prompt, QString conversationID,
                                              CancelToken token)
{
    PortfolioNimbraAskRequest body;
    body.operatorPrompt = std::move(prompt);
    // Made anew on every call, so the same prompt asked twice carries two correlation ids, while
    // the conversation id is the caller's.
    body.correlationID = newLowercaseUUID();
    body.conversationID = std::move(conversationID);
    auto run = co_await PelorinAPIClient::require(client, token)
                   .post<NimbraChatRun>(QStringLiteral("portfolio/nimbra/ask"), body, token);
    co_return run;
}

QCoro::Task<NimbraChatRun> askNimbra(QPointer<PelorinAPIClient> client, QString projectID, QString prompt,
                                     QString conversationID, CancelToken token)
{
    // Must be built before projectID is moved into the view context below, since the moved-from
    // string can no longer be relied on.
    const QString path =
        QStringLiteral("projects/") + encodePathSegment(projectID) + QStringLiteral("/agents/orchestrations");
    NimbraChatRequest body;
    body.operatorPrompt = std::move(prompt);
    body.correlationID = newLowercaseUUID();
    body.conversationID = std::move(conversationID);
    body.viewContext.projectID = std::move(projectID);
    auto run = co_await PelorinAPIClient::require(client, token).post<NimbraChatRun>(path, body, token);
    co_return run;
}

QCoro::Task<NimbraChatRun> nimbraChatRun(QPointer<PelorinAPIClient> client, QString projectID, QString runID,
                                         bool artifacts, CancelToken token)
{
    const QString path = runPath(projectID, runID);
    QueryItems query;
    if (artifacts) {
        query.append({QStringLiteral("projection"), QStringLiteral("artifacts")});
    }
    auto run = co_await PelorinAPIClient::require(client, token).get<NimbraChatRun>(path, query, token);
    co_return run;
}

QCoro::Task<void> cancelNimbraChat(QPointer<PelorinAPIClient> client, QString projectID, QString runID,
                                   CancelToken token)
{
    const QString path = runPath(projectID, runID) + QStringLiteral("/cancel");
    const QJsonObject body{{QStringLiteral("reason"), QStringLiteral("Stopped from the Mac")}};
    // Awaited although nothing is returned, so that a failed POST still throws to the caller.
    co_await PelorinAPIClient::require(client, token).post<IgnoredResponse>(path, body, token);
}

} // namespace pelorin::NimbraChatReads
