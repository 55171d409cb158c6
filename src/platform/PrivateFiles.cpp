#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {

namespace {

QString systemText(const QString& path, int code)
{
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code));
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            if (count == 0) {
                errno = EIO;
            }
            return false;
        }
        written += count;
    }
    return true;
}

// A save's temporary file: hidden, beside the file it replaces, and marked as ours, so that what a
// killed save leaves is never taken for a file of the user's ("settings.json" gives
// ".settings.json.pelorin-save-" and six characters of mkostemp's).
constexpr char saveMarker[] = ".pelorin-save-";
constexpr qsizetype uniqueLength = 6;
// A temporary file this old belongs to no save still running.
constexpr time_t leftoverAge = 60;

QByteArray temporaryPrefix(const QString& path)
{
    const QFileInfo info(path);
    return QFile::encodeName(info.path() + QStringLiteral("/.") + info.fileName()) + saveMarker;
}

// Removes the temporary files of earlier saves to `path` that were killed midway: only regular
// files (not links), owned by this user, with the marker and a minute old.
void removeLeftovers(const QString& path)
{
    const QFileInfo info(path);
    const QString prefix = QStringLiteral(".") + info.fileName() + QString::fromLatin1(saveMarker);
    const QStringList names =
        QDir(info.path()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::NoSort);
    const time_t now = ::time(nullptr);
    for (const QString& name : names) {
        if (name.size() != prefix.size() + uniqueLength || !name.startsWith(prefix)) {
            continue;
        }
        const QByteArray leftover = QFile::encodeName(info.path() + QLatin1Char('/') + name);
        struct stat status = {};
        if (::lstat(leftover.constData(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
            status.st_mtime <= now - leftoverAge) {
            ::unlink(leftover.constData());
        }
    }
}

} // namespace

std::optional<QString> PrivateFiles::makeFolder(const QString& path)
{
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    while (!QFileInfo(existing).isDir()) {
        const QFileInfo info(existing);
        if (info.exists() || info.isSymLink() || existing == QDir::rootPath()) {
            // A file (or a dangling link) stands where a folder must go.
            return systemText(existing, ENOTDIR);
        }
        missing.prepend(info.fileName());
        existing = info.absolutePath();
    }
    for (const QString& name : missing) {
        existing = existing == QDir::rootPath() ? existing + name : existing + QLatin1Char('/') + name;
        const QByteArray encoded = QFile::encodeName(existing);
        if (::mkdir(encoded.constData(), 0700) != 0) {
            const int code = errno;
            // Another process made it meanwhile: it is not ours to change.
            if (code == EEXIST && QFileInfo(existing).isDir()) {
                continue;
            }
            return systemText(existing, code);
        }
        // mkdir's mode passes through the umask, which could also take the owner's bits away.
        if (::chmod(encoded.constData(), 0700) != 0) {
            return systemText(existing, errno);
        }
    }
    return std::nullopt;
}

std::optional<QString> PrivateFiles::replaceFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray encoded = QFile::encodeName(path);
    QByteArray temporary = temporaryPrefix(path) + "XXXXXX";
    // Made 0600 by mkostemp itself (less any bits the umask takes), so no other user ever sees it open.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return systemText(path, errno);
    }
    int code = 0;
    if (::fchmod(fd, 0600) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0) {
        code = errno;
    }
    if (::close(fd) != 0 && code == 0) {
        code = errno;
    }
    if (code == 0 && ::rename(temporary.constData(), encoded.constData()) != 0) {
        code = errno;
    }
    if (code != 0) {
        ::unlink(temporary.constData());
        return systemText(path, code);
    }
    removeLeftovers(path);
    return std::nullopt;
}

std::optional<QString> PrivateFiles::regularFileAt(const QString& path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        // Nothing there yet, or nothing this process may look at: the save itself says why.
        return path;
    }
    if (S_ISREG(status.st_mode)) {
        return path;
    }
    if (!S_ISLNK(status.st_mode)) {
        return std::nullopt;
    }
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty() || ::stat(QFile::encodeName(target).constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return target;
}

} // namespace pelorin
