/*
 * Sends the queue requests as coroutines: one reads a page of active items, the other posts a
 * decision on one item. Both build on the same path prefix, and both check the client and the
 * token before the request and again after it.
 */
#include "live/WorkReads.h"

#include "client/EmptyRequestBody.h"
#include "client/IgnoredResponse.h"
#include "client/PathSegment.h"
#include "core/Error.h"
#include "live/WorkPage.h"

namespace pelorin::WorkReads {

namespace {

QString actionQueuePath(const QString& projectID)
{
    // Ends with a slash, so callers append the next segment directly.
    return QStringLiteral("projects/") + encodePathSegment(projectID) + QStringLiteral("/action-queue/");
}

} // namespace

QCoro::Task<QList<WorkItem>> activeWork(QPointer<PelorinAPIClient> client, QString projectID, int limit,
                                        CancelToken token)
{
    const QString path = actionQueuePath(projectID) + QStringLiteral("page");
    const QueryItems query{{QStringLiteral("view"), QStringLiteral("active")},
                           {QStringLiteral("limit"), QString::number(limit)}};
    auto page = co_await PelorinAPIClient::require(client, token).get<WorkPage>(path, query, token);
    // The client or the token may have changed while the request was suspended, so both are
    // checked again before the page is handed on.
    PelorinAPIClient::require(client, token);
    co_return page.items;
}

QCoro::Task<void> act(QPointer<PelorinAPIClient> client, WorkAction action, WorkItem item, CancelToken token)
{
    // Approving item "w7" of project "p1" gives "projects/p1/action-queue/w7/approve".
    const QString path =
        actionQueuePath(item.projectID) + encodePathSegment(item.id) + QLatin1Char('/') + rawValue(action);
    co_await PelorinAPIClient::require(client, token).post<IgnoredResponse>(path, EmptyRequestBody{}, token);
    PelorinAPIClient::require(client, token);
}

} // namespace pelorin::WorkReads
