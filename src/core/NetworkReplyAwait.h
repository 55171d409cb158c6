#pragma once

#include "core/CancelToken.h"

#include <QCoroTask>
#include <QNetworkReply>

namespace pelorin {

// Resumes when `reply` has finished. When `token` fires first the reply is aborted (on the next
// event-loop turn) and Cancelled is thrown. The reply stays owned by the caller.
QCoro::Task<void> awaitReply(QNetworkReply* reply, CancelToken token);

} // namespace pelorin
