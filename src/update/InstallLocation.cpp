#include "update/InstallLocation.h"

#include "platform/SettingsStore.h"
#include "update/AppBundle.h"
#include "update/AppUpdater.h"
#include "update/FileSystemError.h"
#include "update/Swapper.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace pelorin {

namespace {

bool isUnder(const QString& path, const QString& folder)
{
    if (folder.isEmpty()) {
        return false;
    }
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return QDir::cleanPath(path).startsWith(prefix) || QDir::cleanPath(path) + QLatin1Char('/') == prefix;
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
        if (isUnder(path, folder)) {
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
    return !isUnder(bundleRoot, systemFolder) && !isUnder(bundleRoot, homeApplications(home));
}

QString InstallLocation::move(const QString& bundleRoot, const QString& targetFolder)
{
    if (!QDir().mkpath(targetFolder)) {
        throw FileSystemError(QStringLiteral("The folder %1 could not be created.").arg(targetFolder));
    }
    const QString target = QDir(targetFolder).filePath(QFileInfo(QDir::cleanPath(bundleRoot)).fileName());
    std::error_code error;
    // remove_all removes a link itself, never what it points to.
    if (std::filesystem::symlink_status(fsPath(target), error).type() != std::filesystem::file_type::not_found) {
        std::filesystem::remove_all(fsPath(target), error);
        if (error) {
            throw FileSystemError(QString::fromStdString(error.message()));
        }
    }
    std::filesystem::copy(fsPath(bundleRoot), fsPath(target),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                          error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove_all(fsPath(target), ignored);
        throw FileSystemError(QString::fromStdString(error.message()));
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

std::optional<QString> InstallLocation::offerMoveIfNeeded(SettingsStore& defaults, const QString& bundleRoot,
                                                          const QString& home, const Hooks& hooks,
                                                          const QString& systemFolder)
{
    if (!shouldOfferMove(bundleRoot, defaults.boolean(declinedKey()), home, systemFolder)) {
        return std::nullopt;
    }
    const QString name = QFileInfo(QDir::cleanPath(bundleRoot)).fileName();
    const QString targetFolder = applicationsFolder(home, systemFolder);
    if (!hooks.ask(offer(name, targetFolder, home))) {
        defaults.setObject(declinedKey(), true);
        defaults.sync();
        return std::nullopt;
    }
    QString moved;
    try {
        moved = move(bundleRoot, targetFolder);
    } catch (const Error& error) {
        const auto [message, informative] = failureTexts(name, error.message());
        hooks.reportFailure(message, informative);
        return std::nullopt;
    }
    hooks.relaunch(moved);
    return moved;
}

InstallLocation::Hooks InstallLocation::systemHooks()
{
    Hooks hooks;
    hooks.ask = [](const Offer& offer) {
        QMessageBox box;
        box.setIcon(QMessageBox::Question);
        box.setTextFormat(Qt::PlainText);
        box.setText(offer.message);
        box.setInformativeText(offer.informative);
        QPushButton* move = box.addButton(offer.moveButton, QMessageBox::AcceptRole);
        box.addButton(offer.laterButton, QMessageBox::RejectRole);
        box.setDefaultButton(move);
        box.show();
        box.raise();
        box.activateWindow();
        box.exec();
        return box.clickedButton() == move;
    };
    hooks.reportFailure = [](const QString& message, const QString& informative) {
        QMessageBox box;
        box.setIcon(QMessageBox::Warning);
        box.setTextFormat(Qt::PlainText);
        box.setText(message);
        box.setInformativeText(informative);
        box.exec();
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
    offerMoveIfNeeded(defaults, *running, QDir::homePath(), systemHooks());
}

} // namespace pelorin
