#include "update/LoginItemRepair.h"

#include "app/LaunchAtLogin.h"

#include <QSaveFile>

namespace pelorin {

namespace {

// Far larger than any entry this app writes: such a file is not read.
constexpr qint64 maxEntrySize = 64 * 1024;

} // namespace

bool LoginItemRepair::repair(const QString& executable)
{
    if (executable.isEmpty() || !LaunchAtLogin::isEnabled()) {
        return false;
    }
    const QString path = LaunchAtLogin::entryPath();
    if (LaunchAtLogin::entryValue(path, QStringLiteral("Exec"), maxEntrySize) == LaunchAtLogin::execValue(executable)) {
        return false;
    }
    QSaveFile file(path);
    const QByteArray bytes = LaunchAtLogin::desktopEntry(executable).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return false;
    }
    return true;
}

} // namespace pelorin
