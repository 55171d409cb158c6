#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace pelorin {

class SettingsStore;

// Where the running copy may replace itself, and the offer at launch to move a copy that runs from
// elsewhere into the applications folder: "/opt" when it is writable, else "~/Applications".
// Install paths are compared canonical, both sides (links resolved): the running copy's path comes
// resolved from the kernel while the home folder and /opt come as written, and either may be
// reached through a link.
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

    // Copies the bundle into `targetFolder` (made private, 0700, when missing) under its own folder
    // name; keeps modes and links. The copy is made complete beside the target first, and only
    // then takes the place of what stands there (a link is replaced as a link). A target that
    // leads to the bundle itself or to a folder holding it is never touched, nor a target inside
    // the bundle. Gives the copy's path; throws FileSystemError. The running copy stays where it is.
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

    // How the offer talks to the user and ends the process; tests inject their own. None of them
    // may run an event loop of its own: timers, bus calls and coroutines must go on meanwhile.
    struct Hooks
    {
        // Shows the offer and gives true for "Move and Reopen" once the user has answered.
        std::function<QCoro::Task<bool>(Offer)> ask;
        // Shows the failure and returns at once.
        std::function<void(const QString& message, const QString& informative)> reportFailure;
        // Starts the moved copy once this process has ended, and ends this one.
        std::function<void(const QString& movedRoot)> relaunch;
    };
    static Hooks systemHooks();

    // Offers the move once when `bundleRoot` should be offered it (see shouldOfferMove): "Not Now"
    // stores the declined flag; a move that fails is reported and stores nothing. Gives the moved
    // copy's path after a successful move (the relaunch hook has run). `defaults` must outlive the
    // answer.
    static QCoro::Task<std::optional<QString>> offerMoveIfNeeded(SettingsStore& defaults, QString bundleRoot,
                                                                 QString home, Hooks hooks,
                                                                 QString systemFolder = systemApplicationsFolder());
    // The launch-time entry: the running bundle (if any), the standard home and the system hooks.
    // Main thread; returns at once, the offer's dialog answering later. Queue it for a later turn
    // after launching.
    static void offerMoveIfNeeded(SettingsStore& defaults);
};

} // namespace pelorin
