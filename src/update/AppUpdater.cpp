/*
 * Installs a release in place of the running copy: makes a private work folder beside the
 * installed app, downloads the archive into it, checks and unpacks it, then starts the new copy's
 * executable for the swap. install() is a coroutine that hands verifyAndUnpack() to the thread
 * pool, so hashing and unpacking do not block its caller. A guard owns the work folder until the
 * swap has started, so an earlier failure or cancellation removes it. Folders that outlive their
 * run are cleared by tidyAtLaunch().
 */
#include "update/AppUpdater.h"

#include "core/BuildConfig.h"
#include "update/AppBundle.h"
#include "update/ArchiveUnpacker.h"
#include "update/FileSystemError.h"
#include "update/InstallLocation.h"
#include "update/LoginItemRepair.h"
#include "update/ReleaseSignature.h"
#include "update/UpdateSession.h"
#include "update/UpdateStepFailure.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QUuid>
#include <QtConcurrent>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {

namespace {

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Removes the work folder when the installation ends before the swap owns it.
class WorkFolderGuard
{
public:
    explicit WorkFolderGuard(QString path) : m_path(std::move(path)) {}
    // A copy would remove the same folder, and would still do so after release() was called on the
    // other.
    WorkFolderGuard(const WorkFolderGuard&) = delete;
    WorkFolderGuard& operator=(const WorkFolderGuard&) = delete;
    ~WorkFolderGuard()
    {
        if (!m_path.isEmpty()) {
            // The error code overload keeps a file system error from being thrown out of the
            // destructor, which would end the program.
            std::error_code ignored;
            std::filesystem::remove_all(fsPath(m_path), ignored);
        }
    }
    void release() { m_path.clear(); }

private:
    QString m_path;
};

// Runs `work` on the thread pool and resumes on the calling (main) thread with its result, or
// rethrows its failure there.
QCoro::Task<QString> offMainThread(std::function<QString()> work)
{
    // The failure travels inside the result because QtConcurrent would replace an exception not
    // derived from QException with QUnhandledException, and handlers that catch by type would miss
    // it.
    struct Outcome
    {
        QString value;
        std::exception_ptr failure;
    };
    QFuture<Outcome> future = QtConcurrent::run([work = std::move(work)]() {
        Outcome outcome;
        try {
            outcome.value = work();
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    });
    const Outcome outcome = co_await future;
    if (outcome.failure) {
        std::rethrow_exception(outcome.failure);
    }
    co_return outcome.value;
}

// A new folder of our own: mkdir fails when anything already stands there. Its mode is set
// explicitly, since the umask may take more than the group's and others' bits away.
void makePrivateFolder(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (::mkdir(encoded.constData(), 0700) != 0 || ::chmod(encoded.constData(), 0700) != 0) {
        throw FileSystemError::fromErrno(errno, path);
    }
}

using Step = UpdateStepFailure::Step;

// Runs `work` as one step of the installation: a failure other than Cancelled leaves as an
// UpdateStepFailure that names the step.
template <typename Work> auto inStep(Step step, Work&& work) -> decltype(work())
{
    // Cancelled has to be caught ahead of the catch-all, or a cancellation would be reported as a
    // failed step.
    try {
        return work();
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        throw UpdateStepFailure(step, std::current_exception());
    }
}

// Everything between the download and the swap: checksum, signer, unpack, bundle checks.
QString verifyAndUnpack(const ReleaseManifest& manifest, const AppUpdater::Environment& environment,
                        const QString& work)
{
    const QString zipPath = QDir(work).filePath(QStringLiteral("app.zip"));
    // Digest and signature both have to match before anything is extracted. The manifest's digest
    // is lower-cased because sha256() returns lower-case hex and the comparison is case-sensitive.
    inStep(Step::checksum, [&] {
        if (AppUpdater::sha256(zipPath) != manifest.zip.sha256.toLower()) {
            throw UpdateFailure(UpdateFailure::Kind::checksum);
        }
    });
    inStep(Step::signature, [&] { ReleaseSignature::check(zipPath, manifest.zip, *environment.signingKey); });

    const QString unpacked = QDir(work).filePath(QStringLiteral("unpacked"));
    inStep(Step::unpacking, [&] {
        makePrivateFolder(unpacked);
        ArchiveUnpacker::unpack(zipPath, unpacked);
    });
    return inStep(Step::appCheck, [&] {
        const QString app = AppBundle::findSingleApp(unpacked);
        AppBundle::check(app, manifest, environment.appID, environment.arch);
        return app;
    });
}

} // namespace

AppUpdater::Environment AppUpdater::Environment::running()
{
    Environment environment;
    environment.appID = QString::fromUtf8(build::appID);
    environment.arch = AppBundle::buildArchitecture();
    environment.signingKey = ReleaseSignature::compiledKey();
    environment.processID = QCoreApplication::applicationPid();
    // A process started from outside a bundle leaves the install location unset.
    if (const std::optional<QString> root = AppBundle::running()) {
        environment.installLocation = InstallLocation::of(*root);
    }
    return environment;
}

QString AppUpdater::sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError(file.errorString());
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk;
    for (;;) {
        chunk = file.read(1024 * 1024);
        // A failed read also returns an empty array, so without this test ahead of the next one it
        // would pass for the end of the file and give the digest of only a part.
        if (file.error() != QFileDevice::NoError) {
            throw FileSystemError(file.errorString());
        }
        if (chunk.isEmpty()) {
            break;
        }
        hash.addData(chunk);
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString AppUpdater::createWorkFolder(const QString& destination, const QString& appID)
{
    // cleanPath drops a trailing slash: "/opt/app/" then has the parent "/opt". With the slash
    // left on, the work folder would land inside the app itself.
    const QString parent = QFileInfo(QDir::cleanPath(destination)).absolutePath();
    // The upper-case UUID is the form isWorkFolderName() accepts; with lower-case letters a
    // left-over folder would not be recognised.
    const QString path =
        QDir(parent).filePath(workFolderPrefix(appID) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    makePrivateFolder(path);
    return path;
}

bool AppUpdater::isWorkFolderName(const QString& name, const QString& appID)
{
    // This test decides what gets deleted, so the whole name must match. The prefix is escaped
    // because characters such as the dots of an app id would otherwise act as wildcards.
    const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(workFolderPrefix(appID)) +
                                            QStringLiteral("[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}")));
    return pattern.match(name).hasMatch();
}

void AppUpdater::removeStaleWorkFolders(const QString& destination, const QString& appID)
{
    const QDir parent(QFileInfo(QDir::cleanPath(destination)).absolutePath());
    for (const QString& name : parent.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
        if (!isWorkFolderName(name, appID)) {
            continue;
        }
        const QByteArray path = QFile::encodeName(parent.filePath(name));
        struct stat status = {};
        // lstat describes the entry itself, so a link put there since the listing is skipped, as
        // is a folder owned by another user.
        if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) {
            continue;
        }
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(path.toStdString()), ignored);
    }
}

// Everything but the session is taken by value, because the coroutine suspends and references to
// the caller's objects might not outlive the wait.
QCoro::Task<void> AppUpdater::install(ReleaseManifest manifest, QString baseURL, UpdateSession* session,
                                      Environment environment, CancelToken token)
{
    QPointer<UpdateSession> guardedSession(session);
    // No key to check the signer against: nothing may be installed.
    if (!environment.canInstall()) {
        throw Failure(Failure::Kind::notInstallable);
    }
    // Both refusals come before the work folder is made, so they leave nothing on disk. The
    // canInstall() test must also stay ahead of the places that dereference the install location
    // and the signing key.
    const std::optional<QUrl> zipURL = ReleaseManifest::artifactURL(manifest.zip, baseURL);
    if (!zipURL) {
        throw Failure(Failure::Kind::notInstallable);
    }
    const QString destination = *environment.installLocation;
    const QString work = inStep(Step::workFolder, [&] { return createWorkFolder(destination, environment.appID); });
    WorkFolderGuard guard(work);

    if (!guardedSession) {
        throw Cancelled();
    }
    // inStep() does not fit here, as a co_await inside its lambda would make the lambda a
    // coroutine. These handlers keep to the same rule for Cancelled.
    try {
        QCoro::Task<void> download =
            guardedSession->download(*zipURL, QDir(work).filePath(QStringLiteral("app.zip")), token);
        co_await download;
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        throw UpdateStepFailure(Step::download, std::current_exception());
    }
    // Stops a cancellation that arrived as the download finished from going on into the checks.
    token.throwIfCancelled();

    // The lambda holds copies, so the pool thread depends on neither this coroutine's frame nor
    // the caller's objects.
    QCoro::Task<QString> checks =
        offMainThread([manifest, environment, work] { return verifyAndUnpack(manifest, environment, work); });
    const QString app = co_await checks;
    // The checks are not given the token, so a cancellation during them takes effect here. This is
    // the last point that honours one.
    token.throwIfCancelled();

    // The new copy's own executable does the swap, from the work folder.
    inStep(Step::swapStart, [&] {
        Swapper::start(QDir(app).filePath(AppBundle::executablePath()),
                       {pid_t(environment.processID), environment.swapWait, QFile::encodeName(app).toStdString(),
                        QFile::encodeName(destination).toStdString(), QFile::encodeName(work).toStdString()});
    });
    // Not reached when start() throws, so the guard still cleans up then. After a successful start
    // the folder must stay, since the swap's executable runs from inside it.
    guard.release();
}

void AppUpdater::tidyAtLaunch()
{
    // Without a bundle or an install location nothing is touched, neither the folders beside it
    // nor the login item.
    const std::optional<QString> root = AppBundle::running();
    if (!root) {
        return;
    }
    const std::optional<QString> location = InstallLocation::of(*root);
    if (!location) {
        return;
    }
    removeStaleWorkFolders(*location, QString::fromUtf8(build::appID));
    LoginItemRepair::repair(QCoreApplication::applicationFilePath());
}

} // namespace pelorin
