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
    // Puts a file holding `bytes` at `path` in one rename, so that `path` names the old or the new
    // contents at every moment: written to a temporary file beside it, created 0600 before its first
    // byte whatever the umask, and renamed over it. A link at `path` is replaced, never followed.
    // Gives the system's text when that fails (nothing has changed then). A save that succeeds also
    // removes what saves to `path` that were killed midway left beside it.
    static std::optional<QString> replaceFile(const QString& path, const QByteArray& bytes);
    // The file that reading `path` reads and saving to it replaces: `path` itself when nothing or a
    // regular file stands there, the regular file a link there leads to (so a save keeps the link),
    // and nothing when `path` is or leads to anything else (a fifo, device, socket, folder, or a link
    // to nothing). Looks without opening anything.
    static std::optional<QString> regularFileAt(const QString& path);
};

} // namespace pelorin
