#pragma once

#include <QLatin1StringView>
#include <QString>
#include <optional>

namespace pelorin {

// Why the realtime link must close: a reason code (the connection's, the subscription logic's or the
// service's own error code) and a retry delay that the service proposed, if any.
struct RealtimeFailureDetail
{
    QString reason;
    std::optional<qint64> retryAfterMillis;
    // The reason is the code of the service's error message.
    bool isServiceCode = false;

    bool operator==(const RealtimeFailureDetail&) const = default;

    // The error codes the service defines.
    static constexpr QLatin1StringView subscriptionDenied{"subscription_denied"};
    static constexpr QLatin1StringView unauthorized{"unauthorized"};

    // The reason as the log gives it: this app's own reasons, and the codes the service defines, by
    // name; any other code as "unknown code", since its words are the server's.
    QString loggedReason() const
    {
        if (!isServiceCode || reason == subscriptionDenied || reason == unauthorized) {
            return reason;
        }
        return QStringLiteral("unknown code");
    }
};

} // namespace pelorin
