/*
 * Each text is built once, on first use, and kept in a function-local static, so the returned
 * references stay valid for later callers. The user agent is composed from the version text.
 */
#include "client/ClientIdentity.h"

#include "core/BuildVersion.h"
#include "platform/PlatformWords.h"

namespace pelorin {

QString ClientIdentity::versionFor(const QString& compiled)
{
    return compiled.isEmpty() ? QStringLiteral("dev") : compiled;
}

const QString& ClientIdentity::version()
{
    static const QString value = versionFor(QString::fromUtf8(build::version));
    return value;
}

const QString& ClientIdentity::userAgent()
{
    static const QString value = QStringLiteral("PelorinMenuBar/") + version() + QStringLiteral(" (") +
                                 platformWords::userAgentPlatform() + QLatin1Char(')');
    return value;
}

} // namespace pelorin
