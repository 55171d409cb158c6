#pragma once

#include <QString>
#include <variant>

namespace pelorin {

// The outcomes of one browser sign-in poll.
struct DeviceAuthorizationPending
{
    bool operator==(const DeviceAuthorizationPending&) const = default;
};

// Approved: carries the session token from the answer's "Token" header, trimmed.
struct DeviceAuthorizationApproved
{
    QString token;
    bool operator==(const DeviceAuthorizationApproved&) const = default;
};

struct DeviceAuthorizationExpired
{
    bool operator==(const DeviceAuthorizationExpired&) const = default;
};

// The request has already been used.
struct DeviceAuthorizationConsumed
{
    bool operator==(const DeviceAuthorizationConsumed&) const = default;
};

using DeviceAuthorizationPollResult = std::variant<DeviceAuthorizationPending, DeviceAuthorizationApproved,
                                                   DeviceAuthorizationExpired, DeviceAuthorizationConsumed>;

} // namespace pelorin
