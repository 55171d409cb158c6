#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace pelorin {

// Unpacks a release zip, refusing the whole archive when any entry is unsafe: an absolute path or
// one with "..", an entry below a link (it would be written through the link), a link whose target
// is absolute, climbs out of the archive or passes through another link, hard links, devices,
// fifos and sockets, and more entries or unpacked bytes than the limits allow. Folders (those the
// archive only implies too) and executables come out 0755, other files 0644, whatever the umask;
// owners are never restored. Safe to run off the main thread.
class ArchiveUnpacker
{
public:
    ArchiveUnpacker() = delete;

    struct Limits
    {
        // The unpacked bytes of all entries together: counted from the headers as they are read,
        // and again from the bytes written, since headers can lie.
        qint64 bytes;
        qsizetype entries;
    };
    // A release is a few dozen files and a few tens of megabytes.
    static constexpr Limits releaseLimits{qint64(2) << 30, 20'000};

    // Unpacks `archive` into the existing, empty folder `destination`. Throws
    // UpdateFailure::archive("the archive could not be opened") on any refused entry or failure;
    // whatever was written by then stays for the caller to remove.
    static void unpack(const QString& archive, const QString& destination, const Limits& limits = releaseLimits);

    // The path's components without "." and empty ones; empty when the path is absolute, holds
    // "..", or has no component.
    static QStringList safeComponents(const QString& path);
    // Whether a link at `linkComponents` pointing at `target` stays inside the archive's root.
    static bool isContainedLinkTarget(const QStringList& linkComponents, const QString& target);
};

} // namespace pelorin
