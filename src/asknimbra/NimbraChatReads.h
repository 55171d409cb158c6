#pragma once

#include "asknimbra/NimbraChatRun.h"
#include "client/PelorinAPIClient.h"
#include "core/CancelToken.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

// The assistant's calls on the service client. Ids go into paths as single encoded segments: one
// holding "/" stays one segment, and "", "." or ".." fails with PathSegmentError before anything is
// sent. Failures are those of the client's generic GET and POST.
namespace pelorin::NimbraChatReads {

// POST "portfolio/nimbra/ask": the created run.
QCoro::Task<NimbraChatRun> askPortfolioNimbra(QPointer<PelorinAPIClient> client, QString prompt, QString conversationID,
                                              CancelToken token);

// POST "projects/<project id>/agents/orchestrations": the created run.
QCoro::Task<NimbraChatRun> askNimbra(QPointer<PelorinAPIClient> client, QString projectID, QString prompt,
                                     QString conversationID, CancelToken token);

// GET "projects/<project id>/agent-runs/<run id>", with the one query item "projection=artifacts"
// when asked for, else no query at all. A conditional GET: a 304 decodes the cached body again.
QCoro::Task<NimbraChatRun> nimbraChatRun(QPointer<PelorinAPIClient> client, QString projectID, QString runID,
                                         bool artifacts, CancelToken token);

// POST "projects/<project id>/agent-runs/<run id>/cancel" with {"reason": "Stopped from the Mac"};
// the answer's body is not read.
QCoro::Task<void> cancelNimbraChat(QPointer<PelorinAPIClient> client, QString projectID, QString runID,
                                   CancelToken token);

// A new random UUID as lower-case text without braces.
QString newLowercaseUUID();

} // namespace pelorin::NimbraChatReads
