/*
 * Extracts a zip in two passes. The first, plan, reads the headers, writes nothing and returns the
 * entries in archive order; the second, unpack, reopens the zip and walks it in step with that
 * list, writing each entry through libarchive at its planned path. Folder modes are set last, once
 * the writer is closed. Refusals throw one and the same error through refuse, and the archive
 * handles are freed as the exception unwinds.
 */
#include "update/ArchiveUnpacker.h"

#include "update/UpdateFailure.h"

#include <QFile>
#include <QSet>
#include <archive.h>
#include <archive_entry.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <system_error>

namespace pelorin {

namespace {

using ReadArchive = std::unique_ptr<struct archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<struct archive, decltype(&archive_write_free)>;

[[noreturn]] void refuse()
{
    throw UpdateFailure::archive(UpdateFailure::notOpenable());
}

ReadArchive openZip(const QString& path)
{
    ReadArchive reader(archive_read_new(), &archive_read_free);
    if (!reader || archive_read_support_format_zip(reader.get()) != ARCHIVE_OK ||
        archive_read_open_filename(reader.get(), QFile::encodeName(path).constData(), 64 * 1024) != ARCHIVE_OK) {
        refuse();
    }
    return reader;
}

// Both passes take names from here, so the comparison in unpack sees the same decoding as the
// plan. The raw bytes serve when libarchive has no UTF-8 form; an empty result is refused by plan.
QString entryPath(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) {
        return QString::fromUtf8(utf8);
    }
    if (const char* raw = archive_entry_pathname(entry)) {
        return QFile::decodeName(raw);
    }
    return {};
}

struct PlannedEntry
{
    QStringList components;
    mode_t type = 0;
    QString linkTarget;
};

// First pass: every entry is read and judged before anything is written.
QList<PlannedEntry> plan(const QString& archivePath, const ArchiveUnpacker::Limits& limits)
{
    ReadArchive reader = openZip(archivePath);
    QList<PlannedEntry> entries;
    qint64 declaredBytes = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        // libarchive's failure codes lie below ARCHIVE_WARN, so a mere warning passes. The count
        // is tested before appending, so exactly limits.entries entries are still accepted.
        if (status < ARCHIVE_WARN || entries.size() >= limits.entries) {
            refuse();
        }
        if (archive_entry_size_is_set(entry)) {
            const la_int64_t size = archive_entry_size(entry);
            // Compares with what is left instead of adding first, so a huge declared size cannot
            // overflow the sum. With a limit of 100 and 90 declared, 10 passes and 11 is refused.
            if (size < 0 || size > limits.bytes - declaredBytes) {
                refuse();
            }
            declaredBytes += size;
        }
        PlannedEntry planned;
        planned.components = ArchiveUnpacker::safeComponents(entryPath(entry));
        planned.type = archive_entry_filetype(entry);
        if (planned.components.isEmpty() || archive_entry_hardlink(entry) != nullptr) {
            refuse();
        }
        if (planned.type != AE_IFREG && planned.type != AE_IFDIR && planned.type != AE_IFLNK) {
            refuse();
        }
        if (planned.type == AE_IFLNK) {
            const char* target = archive_entry_symlink_utf8(entry);
            planned.linkTarget = target ? QString::fromUtf8(target) : QString();
        }
        entries.append(planned);
    }

    // Links are collected from the whole list before any path is judged, so a link listed after an
    // entry below it is found too.
    QSet<QString> links;
    for (const PlannedEntry& planned : entries) {
        if (planned.type == AE_IFLNK) {
            links.insert(planned.components.join(QLatin1Char('/')));
        }
    }
    for (const PlannedEntry& planned : entries) {
        // Nothing may be written below a link.
        for (qsizetype depth = 1; depth < planned.components.size(); ++depth) {
            if (links.contains(planned.components.first(depth).join(QLatin1Char('/')))) {
                refuse();
            }
        }
        if (planned.type != AE_IFLNK) {
            continue;
        }
        // Must come before the walk below: it proves that no ".." climbs above the root, so
        // removeLast never meets an empty list.
        if (!ArchiveUnpacker::isContainedLinkTarget(planned.components, planned.linkTarget)) {
            refuse();
        }
        // A target that walks through another link could leave the root wherever that one points.
        QStringList walked = planned.components.first(planned.components.size() - 1);
        // Follows the target from the link's own folder. For a/b pointing at ../c/d, walked goes
        // from a to empty to c, which must not be a link, then to c/d. The last step may be a
        // link, since that one's target is judged in its own turn.
        const QStringList steps = planned.linkTarget.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < steps.size(); ++i) {
            if (steps[i] == QLatin1String(".")) {
                continue;
            }
            if (steps[i] == QLatin1String("..")) {
                walked.removeLast();
                continue;
            }
            walked.append(steps[i]);
            if (i + 1 < steps.size() && links.contains(walked.join(QLatin1Char('/')))) {
                refuse();
            }
        }
    }
    return entries;
}

mode_t maskedPermissions(archive_entry* entry)
{
    if (archive_entry_filetype(entry) == AE_IFDIR) {
        return 0755;
    }
    if (archive_entry_filetype(entry) == AE_IFLNK) {
        return 0777;
    }
    // An execute bit for owner, group or others is enough, so 0700 becomes 0755 and 0640 becomes
    // 0644; setuid, setgid and sticky bits are dropped.
    return (archive_entry_perm(entry) & 0111) != 0 ? 0755 : 0644;
}

// Copies one entry's data, adding what it writes to `written`, which may not pass `limit`.
void copyData(struct archive* reader, struct archive* writer, qint64& written, qint64 limit)
{
    const void* buffer = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int status = archive_read_data_block(reader, &buffer, &size, &offset);
        if (status == ARCHIVE_EOF) {
            return;
        }
        // written grows only by blocks that passed this test, so limit - written is never negative
        // and the cast to an unsigned type keeps its value.
        if (status < ARCHIVE_WARN || size > size_t(limit - written)) {
            refuse();
        }
        written += qint64(size);
        if (archive_write_data_block(writer, buffer, size, offset) < ARCHIVE_WARN) {
            refuse();
        }
    }
}

// libarchive makes the folders an archive only implies with its own default mode; every folder
// below `root` gets the mode a listed one gets.
void maskFolders(const QString& root)
{
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(std::filesystem::path(QFile::encodeName(root).toStdString()),
                                                     error);
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Looks at the entry itself and not at what a link leads to, because chmod follows links
        // and would change the target. The mode is set before the iterator advances into the
        // folder.
        if (it->symlink_status(error).type() == std::filesystem::file_type::directory &&
            ::chmod(it->path().c_str(), 0755) != 0) {
            refuse();
        }
    }
    if (error) {
        refuse();
    }
}

} // namespace

// An empty list is the refusal, which plan tests for. "./a//b" gives a and b, while "a/../b" gives
// nothing even though it would stay inside. A null character is refused because C functions would
// end the path there.
QStringList ArchiveUnpacker::safeComponents(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))) {
        return {};
    }
    QStringList components;
    for (const QString& piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("..")) {
            return {};
        }
        if (piece != QLatin1String(".")) {
            components.append(piece);
        }
    }
    return components;
}

bool ArchiveUnpacker::isContainedLinkTarget(const QStringList& linkComponents, const QString& target)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')) || linkComponents.isEmpty()) {
        return false;
    }
    // Counts folders below the root, starting in the one that holds the link. A link a/l pointing
    // at ../b goes 1, 0, 1 and is contained; ../../b reaches -1 and is refused at that step,
    // whatever follows. Only the text is judged, which is enough because plan refuses targets that
    // pass through other links.
    qsizetype depth = linkComponents.size() - 1;
    for (const QString& step : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("..")) {
            if (--depth < 0) {
                return false;
            }
        } else if (step != QLatin1String(".")) {
            ++depth;
        }
    }
    return true;
}

void ArchiveUnpacker::unpack(const QString& archivePath, const QString& destination, const Limits& limits)
{
    const QList<PlannedEntry> planned = plan(archivePath, limits);

    // A libarchive reader only moves forward, so the second pass needs a fresh one.
    ReadArchive reader = openZip(archivePath);
    WriteArchive writer(archive_write_disk_new(), &archive_write_free);
    if (!writer) {
        refuse();
    }
    // Defence in depth behind the plan: libarchive's own refusals of "..", and of writing through
    // a link. No owners are restored; permissions are set exactly as masked below.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    const QString root = destination.endsWith(QLatin1Char('/')) ? destination : destination + QLatin1Char('/');
    archive_entry* entry = nullptr;
    qint64 written = 0;
    for (qsizetype index = 0;; ++index) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        // The index and the path must both agree with the plan, so an entry that was not planned
        // at this position stops the unpacking.
        if (status < ARCHIVE_WARN || index >= planned.size() ||
            ArchiveUnpacker::safeComponents(entryPath(entry)) != planned[index].components) {
            refuse();
        }
        // Built from the planned components, not from the entry's own text, so "./a//b" is written
        // to a/b below the root.
        const QByteArray target = QFile::encodeName(root + planned[index].components.join(QLatin1Char('/')));
        archive_entry_set_pathname(entry, target.constData());
        archive_entry_set_perm(entry, maskedPermissions(entry));
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
            refuse();
        }
        if (archive_entry_filetype(entry) == AE_IFREG) {
            copyData(reader.get(), writer.get(), written, limits.bytes);
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
            refuse();
        }
    }
    // Closed explicitly because the deleter would discard the status. libarchive also defers some
    // folder modes until the close, so maskFolders has to come after it.
    if (archive_write_close(writer.get()) < ARCHIVE_WARN) {
        refuse();
    }
    maskFolders(destination);
}

} // namespace pelorin
