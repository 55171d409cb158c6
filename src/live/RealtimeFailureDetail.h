#pragma once

#include <QString>
#include <optional>

namespace pelorin {

// Why the realtime link must close: a reason code (the connection's, the subscription logic's or the
// service's own error code) and a retry delay that the service proposed, if any.
struct RealtimeFailureDetail
{
    QString reason;
    std::optional<qint64> retryAfterMillis;

    bool operator==(const RealtimeFailureDetail&) const = default;
};

} // namespace pelorin
