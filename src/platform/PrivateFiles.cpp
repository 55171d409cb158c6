#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

std::optional<QString> PrivateFiles::restrictFile(const QString& path)
{
    if (::chmod(QFile::encodeName(path).constData(), 0600) != 0) {
        return systemText(path, errno);
    }
    return std::nullopt;
}

std::optional<QString> PrivateFiles::replaceFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray encoded = QFile::encodeName(path);
    QByteArray temporary = encoded + ".XXXXXX";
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
    return std::nullopt;
}

} // namespace pelorin
