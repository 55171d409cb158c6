#pragma once

#include <QString>
#include <optional>

namespace pelorin {

// Opens the app at login through an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<app id>.desktop. The item is enabled while that file exists and is
// not marked Hidden.
class LaunchAtLogin
{
public:
    static bool isEnabled();
    // Writes the entry for the running executable, or removes it; does nothing when the item is
    // already in the wanted state. Throws LaunchAtLoginError with the system's text on failure.
    static void setEnabled(bool enabled);
    // The same for a given executable (the running one is QCoreApplication::applicationFilePath()).
    static void setEnabled(bool enabled, const QString& executable);
    // Writes (or replaces) the entry that starts `executable`, whatever the item's state. The entry
    // is 0600 from its first byte and the folders made for it 0700, whatever the umask: whoever could
    // write it would choose what runs at login. An entry that is a link to a regular file keeps its
    // link, and the file it names is replaced. Throws LaunchAtLoginError with the system's text.
    static void writeEntry(const QString& executable);

    static QString entryPath();
    // The whole desktop entry that starts `executable`.
    static QString desktopEntry(const QString& executable);
    // The value of the Exec key that runs `program` with no arguments: quoted and escaped as the
    // freedesktop.org desktop entry format asks, so that any path survives.
    static QString execValue(const QString& program);
    // The raw value of the first `key` in the [Desktop Entry] group of the entry file at `path`, or
    // nothing (also for a file that cannot be read or is larger than `maxSize` bytes).
    static std::optional<QString> entryValue(const QString& path, const QString& key,
                                             std::optional<qint64> maxSize = std::nullopt);
};

} // namespace pelorin
