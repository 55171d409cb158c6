#pragma once

#include "client/PelorinAPIClient.h"
#include "core/CancelToken.h"
#include "live/WorkAction.h"
#include "live/WorkItem.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

// The work reads of the service client: a project's active action queue and the decision on one
// item. Ids from the service go into the path as single encoded segments, so an id holding "/",
// "?", "#" or ".." cannot aim the request at another path (such an id fails with PathSegmentError
// before anything is sent).
namespace pelorin::WorkReads {

// GET "projects/<project id>/action-queue/page" with "view" = "active" and then "limit": the
// page's items as they come.
QCoro::Task<QList<WorkItem>> activeWork(QPointer<PelorinAPIClient> client, QString projectID, int limit,
                                        CancelToken token);

// POST "projects/<project id>/action-queue/<item id>/approve" (or "reject") with the body "{}".
// Any 2xx answer is success, whatever its body.
QCoro::Task<void> act(QPointer<PelorinAPIClient> client, WorkAction action, WorkItem item, CancelToken token);

} // namespace pelorin::WorkReads
