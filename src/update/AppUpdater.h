#pragma once

#include "app/ReleaseManifest.h"
#include "core/CancelToken.h"
#include "update/Swapper.h"
#include "update/UpdateFailure.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

namespace pelorin {

class UpdateSession;

// Installs a release: download, checksum, signer check, hardened unpack, bundle checks, and the
// new copy's executable in its swap mode, which replaces the running copy once it has quit.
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
        std::chrono::milliseconds swapWait = Swapper::defaultWait;

        // Only a bundle in a lasting, writable place with a valid compiled-in key can install.
        bool canInstall() const { return installLocation.has_value() && signingKey.has_value(); }

        // The running process's values.
        static Environment running();
    };

    // Work folders carry the app id, so copies of two apps (a demo and a real one) in one folder
    // never take each other's for stale.
    static QString workFolderPrefix(const QString& appID)
    {
        return QStringLiteral("pelorin-update-") + appID + QLatin1Char('-');
    }
    // Whether `name` is one that createWorkFolder gives the work folders of app `appID`.
    static bool isWorkFolderName(const QString& name, const QString& appID);

    // Lower-case hexadecimal SHA-256 of the file's bytes. Throws FileSystemError.
    static QString sha256(const QString& path);

    // A new private (0700, whatever the umask) work folder beside `destination`, so the swap is a
    // rename on one file system. Throws FileSystemError.
    static QString createWorkFolder(const QString& destination, const QString& appID);
    // Removes the work folders of app `appID` left beside `destination` by installations that
    // never finished.
    static void removeStaleWorkFolders(const QString& destination, const QString& appID);

    // Downloads, verifies and unpacks the release's zip and starts the new copy's swap mode; ends
    // once that has been started (the caller then quits). Every failure after the work folder
    // exists removes it first. Throws UpdateFailure (not installable), UpdateStepFailure (holding the
    // step's UpdateFailure, TransportError or FileSystemError) or Cancelled.
    static QCoro::Task<void> install(ReleaseManifest manifest, QString baseURL, UpdateSession* session,
                                     Environment environment, CancelToken token);

    // Housekeeping at launch: stale work folders beside the running bundle go, and a login item that
    // starts another copy is pointed at this one when this one is an installed bundle.
    static void tidyAtLaunch();
};

} // namespace pelorin
