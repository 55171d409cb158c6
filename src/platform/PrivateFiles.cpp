#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace pelorin {

namespace {

QString systemText(const QString& path, int code)
{
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code));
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

} // namespace pelorin
