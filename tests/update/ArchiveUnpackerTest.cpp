/*
 * Checks that unpacking refuses an archive over its limit on entries or on unpacked bytes. A
 * helper writes the given entries as a zip in a temporary folder, unpacks it and turns the outcome
 * into true or false, which the test compares with a table.
 */
#include "update/ArchiveUnpacker.h"

#include "UpdateFixtures.h"
#include "update/UpdateFailure.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;

namespace {

// Unpacks `entries` as a zip under `limits`; gives whether the archive was taken.
bool unpacks(const QList<ZipEntry>& entries, const ArchiveUnpacker::Limits& limits)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("app.zip"));
    QFile file(zip);
    file.open(QIODevice::WriteOnly);
    file.write(makeZip(entries));
    // The archive is unpacked by its path, so the bytes must have left this object's buffer first.
    file.close();
    const QString unpacked = dir.filePath(QStringLiteral("unpacked"));
    QDir().mkpath(unpacked);
    try {
        ArchiveUnpacker::unpack(zip, unpacked, limits);
        return true;
    } catch (const UpdateFailure& failure) {
        // A refusal has to arrive as this one failure; a different UpdateFailure fails the test
        // here, though false is still returned.
        EXPECT_EQ(failure, UpdateFailure::archive(UpdateFailure::notOpenable()));
        return false;
    }
}

QList<ZipEntry> files(int count, qsizetype size)
{
    QList<ZipEntry> entries;
    for (int i = 0; i < count; ++i) {
        entries.append(ZipEntry::file(QStringLiteral("app/f") + QString::number(i), QByteArray(size, 'x')));
    }
    return entries;
}

} // namespace

TEST(ArchiveUnpacker, EntriesAndUnpackedBytesHaveLimits)
{
    const ArchiveUnpacker::Limits limits{100, 4};
    // Headers that understate what the data unpacks to.
    ZipEntry understated = ZipEntry::file(QStringLiteral("app/big"), QByteArray(1000, 'x'));
    understated.forcedSize = 10;
    struct Case
    {
        const char* name;
        QList<ZipEntry> entries;
        bool taken;
    };
    // With 100 bytes and 4 entries allowed, 4 files of 25 bytes just fit, while 3 * 25 + 26 = 101
    // is over in bytes with the entry count still at 4. The understated file claims 10 bytes but
    // holds 1000, so the count has to follow the data.
    const QList<Case> cases = {
        {"entries at the limit", files(4, 1), true},
        {"one entry over", files(5, 1), false},
        {"a folder counts as an entry", files(4, 1) << ZipEntry::folder(QStringLiteral("app/")), false},
        {"bytes at the limit", files(4, 25), true},
        {"one byte over", files(3, 25) << ZipEntry::file(QStringLiteral("app/last"), QByteArray(26, 'x')), false},
        {"headers say less than the data holds", {understated}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unpacks(c.entries, limits), c.taken) << c.name;
    }
    EXPECT_EQ(ArchiveUnpacker::releaseLimits.bytes, qint64(2) * 1024 * 1024 * 1024);
    EXPECT_EQ(ArchiveUnpacker::releaseLimits.entries, 20'000);
}
