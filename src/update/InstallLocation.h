#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace pelorin {

class SettingsStore;

// Where the running copy may replace itself, and the offer at launch to move a copy that runs from
// elsewhere into the applications folder: "/opt" when it is writable, else "~/Applications".
class InstallLocation
{
public:
    InstallLocation() = delete;

    static QString declinedKey() { return QStringLiteral("install.moveToApplicationsDeclined"); }
    static QString systemApplicationsFolder() { return QStringLiteral("/opt"); }

    // Folders whose contents do not last: /tmp, /var/tmp, $XDG_RUNTIME_DIR, /media and /run/media.
    static QStringList temporaryFolders();
    static bool isTemporary(const QString& path,
                            const QStringList& temporaryFolders = InstallLocation::temporaryFolders());

    // The bundle folder itself when the copy may be replaced in place: it is not in a temporary
    // folder and the folder that holds it is writable; else nothing.
    static std::optional<QString> of(const QString& bundleRoot,
                                     const QStringList& temporaryFolders = InstallLocation::temporaryFolders());

    // "/opt" when writable, else "<home>/Applications".
    static QString applicationsFolder(const QString& home, const QString& systemFolder = systemApplicationsFolder());
    // A copy under the system or the home applications folder is never offered the move.
    static bool shouldOfferMove(const QString& bundleRoot, bool declined, const QString& home,
                                const QString& systemFolder = systemApplicationsFolder());

    // Copies the bundle into `targetFolder` (created when missing) under its own folder name,
    // replacing what stands there (a link is removed as a link); keeps modes and links. Gives the
    // copy's path; throws FileSystemError. The running copy stays where it is.
    static QString move(const QString& bundleRoot, const QString& targetFolder);

    // The texts of the offer.
    struct Offer
    {
        QString message;     // "Move pelorin-helper to ~/Applications?"
        QString informative; // "From there it can start when you log in and keep itself up to date."
        QString moveButton;  // "Move and Reopen"
        QString laterButton; // "Not Now"
        bool operator==(const Offer&) const = default;
    };
    static Offer offer(const QString& name, const QString& targetFolder, const QString& home);
    // The alert after a failed move: its message and informative text.
    static std::pair<QString, QString> failureTexts(const QString& name, const QString& error);

    // How the offer talks to the user and ends the process; tests inject their own.
    struct Hooks
    {
        // True for "Move and Reopen".
        std::function<bool(const Offer&)> ask;
        std::function<void(const QString& message, const QString& informative)> reportFailure;
        // Starts the moved copy once this process has ended, and ends this one.
        std::function<void(const QString& movedRoot)> relaunch;
    };
    static Hooks systemHooks();

    // Offers the move once when `bundleRoot` should be offered it (see shouldOfferMove): "Not Now"
    // stores the declined flag; a move that fails is reported and stores nothing. Gives the moved
    // copy's path after a successful move (the relaunch hook has run).
    static std::optional<QString> offerMoveIfNeeded(SettingsStore& defaults, const QString& bundleRoot,
                                                    const QString& home, const Hooks& hooks,
                                                    const QString& systemFolder = systemApplicationsFolder());
    // The launch-time entry: the running bundle (if any), the standard home and the system hooks.
    // Main thread; blocks it with modal dialogs. Queue it for a later turn after launching.
    static void offerMoveIfNeeded(SettingsStore& defaults);
};

} // namespace pelorin
