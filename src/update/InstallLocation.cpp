#include "update/InstallLocation.h"

#include "core/Error.h"
#include "platform/PrivateFiles.h"
#include "platform/SettingsStore.h"
#include "update/AppBundle.h"
#include "update/AppUpdater.h"
#include "update/FileSystemError.h"
#include "update/Swapper.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUuid>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace pelorin {

namespace {

// The path with every link resolved. A path that does not exist (yet) resolves through its longest
// existing ancestor, so a folder still to be made compares right too.
QString canonical(const QString& path)
{
    if (path.isEmpty()) {
        return path;
    }
    QString existing = QDir(path).absolutePath();
    QStringList rest;
    for (;;) {
        const QString resolved = QFileInfo(existing).canonicalFilePath();
        if (!resolved.isEmpty()) {
            return rest.isEmpty() ? resolved
                                  : QDir::cleanPath(resolved + QLatin1Char('/') + rest.join(QLatin1Char('/')));
        }
        const QFileInfo info(existing);
        const QString parent = info.absolutePath();
        if (parent == existing) {
            return QDir::cleanPath(path);
        }
        rest.prepend(info.fileName());
        existing = parent;
    }
}

// Whether `path` is `folder` or lies below it, both taken as they are.
bool isUnder(const QString& path, const QString& folder)
{
    if (folder.isEmpty() || path.isEmpty()) {
        return false;
    }
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix) || path + QLatin1Char('/') == prefix;
}

bool isCanonicallyUnder(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && isUnder(canonical(path), canonical(folder));
}

bool isWritableFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString homeApplications(const QString& home)
{
    return QDir::cleanPath(home + QStringLiteral("/Applications"));
}

// The offer in a dialog that answers through its signal: open() returns at once, so no event loop
// of the dialog's own runs timers, bus calls and coroutines inside it.
QCoro::Task<bool> askInDialog(InstallLocation::Offer offer)
{
    auto* box = new QMessageBox();
    box->setIcon(QMessageBox::Question);
    box->setTextFormat(Qt::PlainText);
    box->setText(offer.message);
    box->setInformativeText(offer.informative);
    QPushButton* move = box->addButton(offer.moveButton, QMessageBox::AcceptRole);
    box->addButton(offer.laterButton, QMessageBox::RejectRole);
    box->setDefaultButton(move);
    const QPointer<QMessageBox> guard(box);
    box->open();
    box->raise();
    box->activateWindow();
    co_await qCoro(box, &QDialog::finished);
    if (!guard) {
        co_return false;
    }
    const bool moving = guard->clickedButton() == move;
    guard->deleteLater();
    co_return moving;
}

} // namespace

QStringList InstallLocation::temporaryFolders()
{
    QStringList folders{QStringLiteral("/tmp"), QStringLiteral("/var/tmp"), QStringLiteral("/media"),
                        QStringLiteral("/run/media")};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        folders.append(QDir::cleanPath(runtime));
    }
    return folders;
}

bool InstallLocation::isTemporary(const QString& path, const QStringList& temporaryFolders)
{
    for (const QString& folder : temporaryFolders) {
        if (isCanonicallyUnder(path, folder)) {
            return true;
        }
    }
    return false;
}

std::optional<QString> InstallLocation::of(const QString& bundleRoot, const QStringList& temporaryFolders)
{
    const QString root = QDir::cleanPath(bundleRoot);
    if (bundleRoot.isEmpty() || isTemporary(root, temporaryFolders)) {
        return std::nullopt;
    }
    if (!isWritableFolder(QFileInfo(root).absolutePath())) {
        return std::nullopt;
    }
    return root;
}

QString InstallLocation::applicationsFolder(const QString& home, const QString& systemFolder)
{
    return isWritableFolder(systemFolder) ? systemFolder : homeApplications(home);
}

bool InstallLocation::shouldOfferMove(const QString& bundleRoot, bool declined, const QString& home,
                                      const QString& systemFolder)
{
    if (declined || bundleRoot.isEmpty()) {
        return false;
    }
    return !isCanonicallyUnder(bundleRoot, systemFolder) && !isCanonicallyUnder(bundleRoot, homeApplications(home));
}

QString InstallLocation::move(const QString& bundleRoot, const QString& targetFolder)
{
    if (PrivateFiles::makeFolder(targetFolder)) {
        throw FileSystemError(QStringLiteral("The folder %1 could not be created.").arg(targetFolder));
    }
    const QString name = QFileInfo(QDir::cleanPath(bundleRoot)).fileName();
    const QString target = QDir(targetFolder).filePath(name);
    // Replacing what the target leads to would remove the running copy itself (say, a home folder
    // reached through a link); copying into the bundle would never end.
    const QString source = canonical(bundleRoot);
    if (isUnder(source, canonical(target)) || isUnder(canonical(targetFolder), source)) {
        throw FileSystemError(QStringLiteral("%1 leads to this copy itself or to a folder that holds it.").arg(target));
    }

    // The new copy is made complete beside the target before anything there is touched.
    const QString staging = QDir(targetFolder)
                                .filePath(QLatin1Char('.') + name + QStringLiteral(".new-") +
                                          QUuid::createUuid().toString(QUuid::WithoutBraces));
    std::error_code error;
    std::filesystem::copy(fsPath(bundleRoot), fsPath(staging),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                          error);
    int failure = 0;
    if (error) {
        failure = error.value();
    } else {
        struct stat status = {};
        const QByteArray encodedTarget = QFile::encodeName(target);
        if (::lstat(encodedTarget.constData(), &status) != 0 && errno == ENOENT) {
            failure = ::rename(QFile::encodeName(staging).constData(), encodedTarget.constData()) == 0 ? 0 : errno;
        } else {
            // One exchange: the target holds the old or the new copy at every moment, and a link
            // there is exchanged as a link.
            failure = Swapper::replace(QFile::encodeName(staging).toStdString(), encodedTarget.toStdString());
        }
    }
    // What is left at the staging name: the old copy once exchanged, else the unused new one.
    std::error_code ignored;
    std::filesystem::remove_all(fsPath(staging), ignored);
    if (failure != 0) {
        throw error ? FileSystemError(QString::fromStdString(error.message())) : FileSystemError::fromErrno(failure);
    }
    return target;
}

InstallLocation::Offer InstallLocation::offer(const QString& name, const QString& targetFolder, const QString& home)
{
    const QString shown = QDir::cleanPath(targetFolder) == homeApplications(home) ? QStringLiteral("~/Applications")
                                                                                  : QDir::cleanPath(targetFolder);
    return Offer{
        QStringLiteral("Move ") + name + QStringLiteral(" to ") + shown + QLatin1Char('?'),
        QStringLiteral("From there it can start when you log in and keep itself up to date."),
        QStringLiteral("Move and Reopen"),
        QStringLiteral("Not Now"),
    };
}

std::pair<QString, QString> InstallLocation::failureTexts(const QString& name, const QString& error)
{
    return {name + QStringLiteral(" could not be moved"),
            error + QStringLiteral("\nMove it to ~/Applications in the file manager instead.")};
}

QCoro::Task<std::optional<QString>> InstallLocation::offerMoveIfNeeded(SettingsStore& defaults, QString bundleRoot,
                                                                       QString home, Hooks hooks, QString systemFolder)
{
    if (!shouldOfferMove(bundleRoot, defaults.boolean(declinedKey()), home, systemFolder)) {
        co_return std::nullopt;
    }
    const QString name = QFileInfo(QDir::cleanPath(bundleRoot)).fileName();
    const QString targetFolder = applicationsFolder(home, systemFolder);
    QCoro::Task<bool> asking = hooks.ask(offer(name, targetFolder, home));
    const bool moving = co_await asking;
    if (!moving) {
        defaults.setObject(declinedKey(), true);
        defaults.sync();
        co_return std::nullopt;
    }
    QString moved;
    try {
        moved = move(bundleRoot, targetFolder);
    } catch (const Error& error) {
        const auto [message, informative] = failureTexts(name, error.message());
        hooks.reportFailure(message, informative);
        co_return std::nullopt;
    }
    hooks.relaunch(moved);
    co_return moved;
}

InstallLocation::Hooks InstallLocation::systemHooks()
{
    Hooks hooks;
    hooks.ask = askInDialog;
    hooks.reportFailure = [](const QString& message, const QString& informative) {
        auto* box = new QMessageBox();
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setIcon(QMessageBox::Warning);
        box->setTextFormat(Qt::PlainText);
        box->setText(message);
        box->setInformativeText(informative);
        box->open();
    };
    hooks.relaunch = [](const QString& moved) {
        // The moved copy's own swap mode, with nothing to swap: it waits for this process to end
        // and starts the copy.
        Swapper::Arguments arguments;
        arguments.processID = pid_t(QCoreApplication::applicationPid());
        arguments.destination = QFile::encodeName(moved).toStdString();
        try {
            Swapper::start(QDir(moved).filePath(AppBundle::executablePath()), arguments);
        } catch (const Error&) {
            // The copy is in place; it opens at the next start instead.
            return;
        }
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    return hooks;
}

void InstallLocation::offerMoveIfNeeded(SettingsStore& defaults)
{
    AppUpdater::tidyAtLaunch();
    const std::optional<QString> running = AppBundle::running();
    if (!running) {
        return;
    }
    // The task goes on by itself once the dialog answers.
    QCoro::Task<std::optional<QString>> offering =
        offerMoveIfNeeded(defaults, *running, QDir::homePath(), systemHooks());
}

} // namespace pelorin
