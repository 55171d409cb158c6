#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace pelorin {

// The folders and files that hold the app's own state are private whatever the umask: each folder
// the app makes is 0700 and each such file 0600, set explicitly, since a umask of 000 would leave
// them open to every user (and whoever can write the settings file chooses the server that
// receives the token).
class PrivateFiles
{
public:
    PrivateFiles() = delete;

    // Makes the folder `path` and every missing folder above it, each new one 0700. Folders that
    // exist keep their modes. Gives the system's text when a folder cannot be made.
    static std::optional<QString> makeFolder(const QString& path);
    // Sets the file at `path` to 0600. Gives the system's text when that fails.
    static std::optional<QString> restrictFile(const QString& path);
    // Puts a file holding `bytes` at `path` in one rename, so that `path` names the old or the new
    // contents at every moment: written to a temporary file beside it, 0600 whatever the umask, and
    // renamed over it. A link at `path` is replaced, never followed. Gives the system's text when
    // that fails (nothing has changed then).
    static std::optional<QString> replaceFile(const QString& path, const QByteArray& bytes);
};

} // namespace pelorin
