#include "live/WorkReads.h"

#include "client/EmptyRequestBody.h"
#include "client/IgnoredResponse.h"
#include "client/PathSegment.h"
#include "core/Error.h"
#include "live/WorkPage.h"

namespace pelorin::WorkReads {

namespace {

PelorinAPIClient& alive(const QPointer<PelorinAPIClient>& client, const CancelToken& token)
{
    token.throwIfCancelled();
    if (!client) {
        throw Cancelled();
    }
    return *client;
}

QString actionQueuePath(const QString& projectID)
{
    return QStringLiteral("projects/") + encodePathSegment(projectID) + QStringLiteral("/action-queue/");
}

} // namespace

QCoro::Task<QList<WorkItem>> activeWork(QPointer<PelorinAPIClient> client, QString projectID, int limit,
                                        CancelToken token)
{
    const QString path = actionQueuePath(projectID) + QStringLiteral("page");
    const QueryItems query{{QStringLiteral("view"), QStringLiteral("active")},
                           {QStringLiteral("limit"), QString::number(limit)}};
    auto page = co_await alive(client, token).get<WorkPage>(path, query, token);
    alive(client, token);
    co_return page.items;
}

QCoro::Task<void> act(QPointer<PelorinAPIClient> client, WorkAction action, WorkItem item, CancelToken token)
{
    const QString path =
        actionQueuePath(item.projectID) + encodePathSegment(item.id) + QLatin1Char('/') + rawValue(action);
    co_await alive(client, token).post<IgnoredResponse>(path, EmptyRequestBody{}, token);
    alive(client, token);
}

} // namespace pelorin::WorkReads
