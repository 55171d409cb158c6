/*
 * Words a failure twice, in message() for the user and in logDescription() for the log. The reason
 * of an archive failure appears in both, the HTTP status only in the log.
 */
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
    // Reached only by a value that is none of the enumerators. The switch has no default, so
    // compilers can warn when a new kind lacks its text.
    return {};
}

QString UpdateFailure::logDescription() const
{
    QString description;
    switch (m_kind) {
    case Kind::archive:
        description = QStringLiteral("archive refused (") + m_reason + QLatin1Char(')');
        break;
    case Kind::notInstallable:
        description = QStringLiteral("not installable");
        break;
    case Kind::unreadableManifest:
        description = QStringLiteral("unreadable release information");
        break;
    case Kind::download:
        description = QStringLiteral("download failed");
        break;
    case Kind::checksum:
        description = QStringLiteral("checksum mismatch");
        break;
    }
    // 0 stands for no recorded status. A download answered with 404 reads "download failed (HTTP
    // 404)".
    if (m_status != 0) {
        description += QStringLiteral(" (HTTP %1)").arg(m_status);
    }
    return description;
}

} // namespace pelorin
