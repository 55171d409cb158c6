#pragma once

#include <QString>

namespace pelorin {

// How the app names itself to the service. Worked out once per process.
class ClientIdentity
{
public:
    ClientIdentity() = delete;

    // The project version compiled in, or "dev" when the build has none.
    static const QString& version();
    // "PelorinMenuBar/<version> (<platform>)", sent as the User-Agent of every request.
    static const QString& userAgent();

    // The version for a compiled-in version text ("dev" when it is empty).
    static QString versionFor(const QString& compiled);
};

} // namespace pelorin
