#pragma once

#include "core/CancelToken.h"
#include "update/ReleaseManifest.h"
#include "update/SwapScript.h"
#include "update/UpdateFailure.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

namespace pelorin {

class UpdateSession;

// Installs a release: download, checksum, signer check, hardened unpack, bundle checks, and the
// swap script that replaces the running copy once it has quit.
class AppUpdater
{
public:
    AppUpdater() = delete;

    using Failure = UpdateFailure;

    // What an installation needs to know about the running copy.
    struct Environment
    {
        // The bundle folder to replace; nothing when this copy cannot replace itself.
        std::optional<QString> installLocation;
        QString appID;
        QString arch;
        // The signer's raw public key this build trusts; nothing in a build without one.
        std::optional<QByteArray> signingKey;
        qint64 processID = 0;
        std::chrono::milliseconds swapWait = SwapScript::defaultWait;

        // Only a bundle in a lasting, writable place with a valid compiled-in key can install.
        bool canInstall() const { return installLocation.has_value() && signingKey.has_value(); }

        // The running process's values.
        static Environment running();
    };

    static QString workFolderPrefix() { return QStringLiteral("pelorin-update-"); }

    // Lower-case hexadecimal SHA-256 of the file's bytes. Throws FileSystemError.
    static QString sha256(const QString& path);

    // A new private (0700) work folder beside `destination`, so the swap is a rename on one file
    // system. Throws FileSystemError.
    static QString createWorkFolder(const QString& destination);
    // Removes work folders left beside `destination` by installations that never finished.
    static void removeStaleWorkFolders(const QString& destination);

    // Downloads, verifies and unpacks the release's zip and starts the swap script; ends once the
    // script has been started (the caller then quits). Every failure after the work folder exists
    // removes it first. Throws UpdateFailure, TransportError, FileSystemError or Cancelled.
    static QCoro::Task<void> install(ReleaseManifest manifest, QString baseURL, UpdateSession* session,
                                     Environment environment, CancelToken token);

    // Housekeeping at launch: stale work folders beside the running bundle go, and a login item that
    // starts another copy is pointed at this one when this one is an installed bundle.
    static void tidyAtLaunch();
};

} // namespace pelorin
