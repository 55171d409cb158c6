#include "update/UpdateFailure.h"

namespace pelorin {

QString UpdateFailure::message() const
{
    switch (m_kind) {
    case Kind::archive:
        return QStringLiteral("The update was not installed: ") + m_reason + QLatin1Char('.');
    case Kind::notInstallable:
        return QStringLiteral("This copy cannot update itself. Download the new version instead.");
    case Kind::unreadableManifest:
        return QStringLiteral("The release information could not be read.");
    case Kind::download:
        return QStringLiteral("The update could not be downloaded.");
    case Kind::checksum:
        return QStringLiteral("The download does not match its published checksum.");
    }
    return {};
}

} // namespace pelorin
