#pragma once

#include <QString>

namespace pelorin {

// What a service client is bound to: the base URL as stored (validated when the client is made)
// and the session token sent as the bearer token (empty for the browser sign-in client).
struct APIClientConfiguration
{
    QString baseURL;
    QString token;

    bool operator==(const APIClientConfiguration&) const = default;
};

} // namespace pelorin
