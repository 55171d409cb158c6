#include "platform/LaunchAtLogin.h"

#include "core/BuildConfig.h"
#include "platform/LaunchAtLoginError.h"
#include "platform/PrivateFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace pelorin {

namespace {

const QString applicationName = QStringLiteral("Pelorin Helper");

// Characters that make an Exec argument need quotes.
bool isReserved(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// The escapes of the string value type, which the whole key value goes through last.
QString escapeStringValue(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            escaped += QStringLiteral("\\\\");
            break;
        case '\n':
            escaped += QStringLiteral("\\n");
            break;
        case '\t':
            escaped += QStringLiteral("\\t");
            break;
        case '\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// True when the [Desktop Entry] group sets Hidden=true, which the autostart rules read as deleted.
bool isHidden(const QString& path)
{
    return LaunchAtLogin::entryValue(path, QStringLiteral("Hidden")) == QStringLiteral("true");
}

} // namespace

std::optional<QString> LaunchAtLogin::entryValue(const QString& path, const QString& key, std::optional<qint64> maxSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || (maxSize && file.size() > *maxSize)) {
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
        if (inMainGroup && equals >= 0 && line.left(equals).trimmed() == key) {
            return line.mid(equals + 1).trimmed();
        }
    }
    return std::nullopt;
}

QString LaunchAtLogin::entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/") +
           QString::fromLatin1(build::appID) + QStringLiteral(".desktop");
}

bool LaunchAtLogin::isEnabled()
{
    const QString path = entryPath();
    return QFileInfo::exists(path) && !isHidden(path);
}

void LaunchAtLogin::setEnabled(bool enabled)
{
    setEnabled(enabled, QCoreApplication::applicationFilePath());
}

void LaunchAtLogin::setEnabled(bool enabled, const QString& executable)
{
    if (enabled == isEnabled()) {
        return;
    }
    const QString path = entryPath();
    if (!enabled) {
        QFile file(path);
        if (!file.remove()) {
            throw LaunchAtLoginError(file.errorString());
        }
        return;
    }
    writeEntry(executable);
}

void LaunchAtLogin::writeEntry(const QString& executable)
{
    const QString path = entryPath();
    // Through a link the file it names is replaced, and the link stays, as the settings file's does.
    const std::optional<QString> target = PrivateFiles::regularFileAt(path);
    if (!target) {
        throw LaunchAtLoginError(path + QStringLiteral(" is not a regular file"));
    }
    // Whatever the desktop runs at login is private from its first byte: written 0600 beside the
    // entry and renamed over it (the desktop may have made the folder readable to all).
    if (const std::optional<QString> failure = PrivateFiles::makeFolder(QFileInfo(*target).absolutePath())) {
        throw LaunchAtLoginError(*failure);
    }
    if (const std::optional<QString> failure = PrivateFiles::replaceFile(*target, desktopEntry(executable).toUtf8())) {
        throw LaunchAtLoginError(*failure);
    }
}

QString LaunchAtLogin::desktopEntry(const QString& executable)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.0\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(escapeStringValue(applicationName), execValue(executable));
}

QString LaunchAtLogin::execValue(const QString& program)
{
    bool needsQuotes = program.isEmpty();
    for (const QChar c : program) {
        needsQuotes = needsQuotes || isReserved(c);
    }
    QString argument;
    if (needsQuotes) {
        argument += QLatin1Char('"');
        for (const QChar c : program) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
                argument += QLatin1Char('\\');
            }
            argument += c;
        }
        argument += QLatin1Char('"');
    } else {
        argument = program;
    }
    // A literal percent sign would otherwise start a field code.
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return escapeStringValue(argument);
}

} // namespace pelorin
