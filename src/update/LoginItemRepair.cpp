#include "update/LoginItemRepair.h"

#include "app/LaunchAtLogin.h"

#include <QFile>
#include <QSaveFile>

namespace pelorin {

namespace {

// The raw value of the Exec key in the [Desktop Entry] group, or nothing.
std::optional<QString> execLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > 64 * 1024) {
        return std::nullopt;
    }
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inMainGroup && equals >= 0 && line.left(equals).trimmed() == QStringLiteral("Exec")) {
            return line.mid(equals + 1).trimmed();
        }
    }
    return std::nullopt;
}

} // namespace

bool LoginItemRepair::repair(const QString& executable)
{
    if (executable.isEmpty() || !LaunchAtLogin::isEnabled()) {
        return false;
    }
    const QString path = LaunchAtLogin::entryPath();
    if (execLine(path) == LaunchAtLogin::execValue(executable)) {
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
