/*
 * Checks what a settings store reads, writes and refuses, mostly with FileSettingsStore on real
 * files in temporary folders and at the end with MemorySettingsStore. The usual path is to set
 * values with setObject, call sync, which answers nothing on success and a reason on refusal, and
 * then build another store on the same path, so that what is read comes from the disk. The helpers
 * before the tests look at the file system directly, without the store under test. Tests share no
 * state: each makes its own folder or store, and sampleValues gives two of them the same input.
 */
#include "platform/FileSettingsStore.h"
#include "platform/MemorySettingsStore.h"
#include "support/CapturingLog.h"
#include "support/ScopedUmask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPoint>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace pelorin;

namespace {

// One value for each kind a store keeps, used both for the round trip through a file and for the
// typed readings.
QVariantMap sampleValues()
{
    // The values are picked to show losses. 9007199254740993 is 2^53 + 1, which a double cannot
    // hold, so a whole number that passes through one comes back changed. 300.0 is a real without
    // a fraction and must not return as an integer. The bytes start with a zero, so their length
    // of 7 is given; counted as a C string they would be empty.
    return {
        {QStringLiteral("a.bool"), true},
        {QStringLiteral("a.int"), QVariant(qlonglong(9007199254740993))},
        {QStringLiteral("a.real"), 300.0},
        {QStringLiteral("a.fraction"), 0.25},
        {QStringLiteral("a.text"), QStringLiteral("30d ✓")},
        {QStringLiteral("a.data"), QByteArray("\x00\xff[\"x\"]", 7)},
        {QStringLiteral("a.list"), QVariantList{QStringLiteral("x"), qlonglong(2), false}},
        {QStringLiteral("a.map"), QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}},
    };
}

// A file that cannot be opened gives an empty array, the same as an empty file, so callers compare
// with content they expect.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content. The assertion needs a function returning void, and it ends only this
// helper: the calling test records the failure and carries on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    // The file is flushed and closed when this object goes at the end of the function, so callers
    // may open the path straight away.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Permission bits of the entry itself, not of what a link names. A path that cannot be examined
// gives 0, which matches none of the modes expected below.
mode_t modeOf(const QString& path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Runs `work` on a thread of its own and tells whether it finished within a generous bound. An open
// of a fifo blocks until its other end opens: when the work has not finished by then, the fifos'
// other ends are opened until it does, so a failing case ends instead of hanging.
bool finishesWithoutBlocking(const QStringList& fifos, const std::function<void()>& work)
{
    // The future has to be taken before the task is moved into the thread, since the local task is
    // empty afterwards.
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    // The verdict is settled here. Work that ends only because the loop below opened a fifo for it
    // still counts as blocked.
    const bool finished = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Work that is already done skips this loop. Otherwise the fifos are opened again every 50 ms,
    // because the work may block on one fifo after another.
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        for (const QString& fifo : fifos) {
            // Read and write at once: never blocks, and ends an open waiting for either end.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            // An open that fails is passed over: the list may hold paths that are no fifos, such
            // as a folder, which refuses to be opened for writing.
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    // A thread must be joined before it is destroyed, or the program is terminated. The join also
    // makes the results that the work wrote into the caller's variables ready to read.
    worker.join();
    return finished;
}

// What stands at a path: its type and, for a link, its target.
QString describePath(const QString& path)
{
    // lstat looks at the link and not through it, so a dangling link is still described as a link
    // and not as missing.
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return QStringLiteral("missing");
    }
    if (S_ISLNK(status.st_mode)) {
        // symLinkTarget gives an absolute path, so a link made with the relative target real.json
        // is described with the full path of that file.
        return QStringLiteral("link to ") + QFileInfo(path).symLinkTarget();
    }
    // The file type bits in octal: a fifo gives "type 10000" and a folder "type 40000".
    return QStringLiteral("type %1").arg(status.st_mode & S_IFMT, 0, 8);
}

// A character device to point a link at: a node of the null device's numbers in `folder` where this
// process may make one, else /dev/null where it could not replace that (a save that wrongly goes
// through a link puts a file in place of what it names). Nothing when neither is safe.
std::optional<QString> deviceToLinkTo(const QString& folder)
{
    const QString own = folder + QStringLiteral("/device");
    // Making a device node takes a privilege that an ordinary user lacks, so for such a user this
    // fails and the next choice is tried.
    if (::mknod(QFile::encodeName(own).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        return own;
    }
    // Without write access to /dev, no file can be put in place of an entry there.
    if (::access("/dev", W_OK) != 0) {
        return QStringLiteral("/dev/null");
    }
    // The test leaves out its device case when it gets nothing.
    return std::nullopt;
}

} // namespace

// Each kind of entry is made at a path of its own, described, handed to a store for a read and a
// save, and described again. The refusal shows in four places: no value, a reason from sync, an
// unchanged folder and one line in the log.
TEST(FileSettingsStore, APathThatIsNotARegularFileIsNeitherReadNorWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::optional<QString> device = deviceToLinkTo(dir.path());
    // Builds a maker for a link to a given target. The target is captured by value because the
    // maker runs later, in the loop, when the argument is gone.
    const auto link = [](const QString& target) {
        return [target](const QString& path) { ASSERT_TRUE(QFile::link(target, path)); };
    };
    struct Case
    {
        // Shown when a check fails, and also compared in the loop to find the device case.
        const char* name;
        std::function<void(const QString&)> make;
    };
    const Case cases[] = {
        {"fifo", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
        {"link to a fifo", link(fifo)},
        {"folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }},
        {"link to a folder", link(folder)},
        {"link to a device", link(device.value_or(QString()))},
        {"dangling link", link(dir.filePath(QStringLiteral("nothing")))},
        {"socket",
         [](const QString& path) {
             // Binding is what creates the socket's entry in the file system. It stays there after
             // the descriptor is closed, so the store meets a socket that nobody listens on.
             const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             ASSERT_GE(fd, 0);
             sockaddr_un address = {};
             address.sun_family = AF_UNIX;
             const QByteArray encoded = QFile::encodeName(path);
             // The path must be shorter than the field, so that at least one zero byte of the
             // cleared structure remains to end it.
             ASSERT_LT(size_t(encoded.size()), sizeof(address.sun_path));
             std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
             ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
             ::close(fd);
         }},
    };
    int index = 0;
    for (const Case& c : cases) {
        // The number goes up for a skipped case too, so it is always the position in the table:
        // the fifo is at settings-0.json and the dangling link at settings-5.json.
        const QString path = dir.filePath(QStringLiteral("settings-%1.json").arg(index++));
        // The table is built with an empty target when there is no device, so the case has to be
        // left out before its maker runs.
        if (!device && std::string_view(c.name) == "link to a device") {
            continue;
        }
        c.make(path);
        const QString before = describePath(path);
        // Taken after the entry is made, so that only changes by the store show. The System flag
        // is needed to list fifos, sockets and dangling links.
        const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

        // A new log for each case, so that the count of lines below belongs to this case alone.
        pelorin::test::CapturingLog log({QStringLiteral("pelorin.platform")});
        std::optional<QString> reason;
        QVariant read;
        // A fifo at the end of the path answers no open: whatever waits for one never returns.
        const bool finished = finishesWithoutBlocking({fifo, path}, [&] {
            // The store lives and dies within the work, so an open that blocks is noticed whether
            // it happens in the constructor, in a call or in the destructor.
            FileSettingsStore store(path);
            read = store.object(QStringLiteral("configuration.baseURL"));
            store.setObject(QStringLiteral("configuration.baseURL"), QStringLiteral("https://pelorin.example"));
            reason = store.sync();
        });
        EXPECT_TRUE(finished) << c.name;
        EXPECT_FALSE(read.isValid()) << c.name;
        // The reason names the path the store was given, also where the trouble is in what a link
        // points to.
        EXPECT_EQ(reason, path + QStringLiteral(" is not a regular file")) << c.name;
        EXPECT_EQ(describePath(path), before) << c.name;
        // An equal listing shows that no temporary file stayed behind and that the save did not
        // create the missing target of the dangling link.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), entries) << c.name;
        const QStringList lines = log.messages();
        // The value is read, set and synced, yet the refusal is logged just once.
        EXPECT_TRUE(lines.size() == 1 && lines.first().contains(path) &&
                    lines.first().contains(QStringLiteral("not a regular file")))
            << c.name << ": " << lines.join(u'|').toStdString();
    }
}

// A save that replaces the path it was given would turn the link into a file and leave the target
// with old values. The checks look at both names to tell the two apart.
TEST(FileSettingsStore, ALinkToARegularFileIsReadAndWrittenThrough)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("real.json"));
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    {
        FileSettingsStore store(target);
        store.setObject(QStringLiteral("a.text"), QStringLiteral("kept"));
        ASSERT_EQ(store.sync(), std::nullopt);
    }
    // The target is relative, so it is resolved from the link's folder and not from the working
    // directory.
    ASSERT_TRUE(QFile::link(QStringLiteral("real.json"), path));

    FileSettingsStore store(path);
    EXPECT_EQ(store.text(QStringLiteral("a.text")), QStringLiteral("kept"));
    store.setObject(QStringLiteral("a.bool"), true);
    ASSERT_EQ(store.sync(), std::nullopt);
    // Still a link after the save, with the same target.
    EXPECT_EQ(describePath(path), QStringLiteral("link to ") + target);
    // Read through the target's own name, the new value is there, so the save reached the real
    // file.
    EXPECT_TRUE(FileSettingsStore(target).boolean(QStringLiteral("a.bool")));
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("real.json"), QStringLiteral("settings.json")}));
}

// Writes with one store and reads with another, as after a restart, so nothing can be answered
// from the first store's memory.
TEST(FileSettingsStore, EveryValueReadsBackWithItsTypeFromTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    const QVariantMap values = sampleValues();
    {
        FileSettingsStore store(path);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            store.setObject(it.key(), it.value());
        }
        // These two come back as a wider type than they went in: an int as a 64-bit integer and a
        // string list as a list of values. They are kept apart from the samples, which must keep
        // their exact type.
        store.setObject(QStringLiteral("a.small"), 22);
        store.setObject(QStringLiteral("a.names"), QStringList{QStringLiteral("p"), QStringLiteral("q")});
        store.sync();
    }

    const QJsonDocument document = QJsonDocument::fromJson(readAll(path));
    ASSERT_TRUE(document.isObject());

    FileSettingsStore reopened(path);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QVariant read = reopened.object(it.key());
        // The type is compared on its own because QVariant compares numbers by value: 300.0 and
        // the integer 300 would count as equal.
        EXPECT_EQ(read.typeId(), it.value().typeId()) << it.key().toStdString();
        EXPECT_EQ(read, it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(reopened.object(QStringLiteral("a.small")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(reopened.object(QStringLiteral("a.names")),
              QVariant(QVariantList{QStringLiteral("p"), QStringLiteral("q")}));

    reopened.remove(QStringLiteral("a.text"));
    // The removal has to be synced before another store on the same path can see it.
    reopened.sync();
    EXPECT_FALSE(FileSettingsStore(path).object(QStringLiteral("a.text")).isValid());
    // Nothing but the file itself is left behind by the atomic replacement.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings.json")});
}

TEST(FileSettingsStore, UnreadableFileOrValueReadsAsAbsent)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.json"));
    // The text stops before its closing braces, so it is not valid JSON and the whole file yields
    // no values.
    writeAll(broken, "{\"a\": {\"text\": \"x\"");
    EXPECT_FALSE(FileSettingsStore(broken).object(QStringLiteral("a")).isValid());

    // One bad value does not cost the others; a whole number is not taken for a real and back.
    const QString mixed = dir.filePath(QStringLiteral("mixed.json"));
    // Each value is an object with one member, whose name tells the type. The bad ones break this
    // in different ways: no tag, two tags, a text under bool, 1.5 under int, characters outside
    // base64 under data, and a list whose second element has no tag. That one element makes the
    // entire list absent.
    writeAll(mixed, R"({"good": {"text": "kept"}, "untagged": "x", "twoTags": {"text": "x", "bool": true},
                        "wrongType": {"bool": "yes"}, "fractionAsInt": {"int": 1.5},
                        "badData": {"data": "%%%"}, "badList": {"list": [{"text": "x"}, 3]}})");
    FileSettingsStore store(mixed);
    EXPECT_EQ(store.object(QStringLiteral("good")), QVariant(QStringLiteral("kept")));
    for (const char* key : {"untagged", "twoTags", "wrongType", "fractionAsInt", "badData", "badList"}) {
        EXPECT_FALSE(store.object(QString::fromLatin1(key)).isValid()) << key;
    }
}

// Covers files and folders made by the store as well as a file that already exists with wider
// permissions.
TEST(FileSettingsStore, TheFileAndTheFoldersItMakesArePrivateWhateverTheUmask)
{
    // With a umask of 0 the system takes no permission bits away, so the modes checked below are
    // the ones the store itself brings about.
    const pelorin::test::ScopedUmask open(0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("config/pelorin"));
    const QString path = folder + QStringLiteral("/settings.json");
    {
        FileSettingsStore store(path);
        store.setObject(QStringLiteral("configuration.baseURL"), QStringLiteral("https://pelorin.example"));
        ASSERT_EQ(store.sync(), std::nullopt);
    }
    // Neither folder existed before the save, and both must be private, not only the inner one.
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("config"))), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);

    // A file left wider (by hand, or by an earlier version) is narrowed at the next save.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    FileSettingsStore store(path);
    store.setObject(QStringLiteral("notifications.quietHoursEnabled"), true);
    ASSERT_EQ(store.sync(), std::nullopt);
    EXPECT_EQ(modeOf(path), 0600u);
    // The second store set only another key, so this value survived because it was read from the
    // file and written out again.
    EXPECT_EQ(FileSettingsStore(path).text(QStringLiteral("configuration.baseURL")),
              QStringLiteral("https://pelorin.example"));
}

// A settings file far larger than any the app writes (a gigabyte took seconds and gigabytes of
// memory at every start) is refused like a file that is not regular: defaults, one line in the log,
// and never overwritten.
TEST(FileSettingsStore, AFileLargerThanASettingsFileCanBeIsNeitherReadNorWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    // The padding alone is as long as the limit, so the JSON around it takes the file over.
    const QByteArray padding(int(FileSettingsStore::maximumSize), 'x');
    // The content is valid and holds a readable address, so the size is the only ground for
    // refusing it.
    const QByteArray huge =
        R"({"configuration.baseURL": {"text": "https://pelorin.example"}, "pad": {"text": ")" + padding + R"("}})";
    writeAll(path, huge);

    pelorin::test::CapturingLog log({QStringLiteral("pelorin.platform")});
    FileSettingsStore store(path);
    EXPECT_FALSE(store.object(QStringLiteral("configuration.baseURL")).isValid());
    store.setObject(QStringLiteral("configuration.baseURL"), QStringLiteral("https://other.example"));
    EXPECT_EQ(store.sync(), path + QStringLiteral(" is larger than a settings file can be"));
    // Asked again, the store gives the same reason: the first refusal does not clear the pending
    // change or pass for a save. The log below still has one line.
    EXPECT_EQ(store.sync(), path + QStringLiteral(" is larger than a settings file can be"));
    EXPECT_TRUE(readAll(path) == huge) << "the file was overwritten";
    const QStringList lines = log.messages();
    EXPECT_TRUE(lines.size() == 1 && lines.first().contains(path) &&
                lines.first().contains(QStringLiteral("is larger than a settings file can be")))
        << lines.join(u'|').toStdString();

    // The largest file it takes is still read.
    const QByteArray largest = R"({"configuration.baseURL": {"text": "https://pelorin.example"}, "pad": {"text": ")";
    // The fill is worked out from the length of the opening part. With the three closing
    // characters the file comes to one byte under maximumSize.
    writeAll(path, largest + QByteArray(int(FileSettingsStore::maximumSize - largest.size() - 4), 'x') + R"("}})");
    EXPECT_EQ(FileSettingsStore(path).text(QStringLiteral("configuration.baseURL")),
              QStringLiteral("https://pelorin.example"));
}

// A save killed midway (kill -9) leaves its temporary file. The next save that succeeds removes such
// files of its own, a minute old, and nothing else: not a newer one (a save that may still run), a
// link, a folder, a file of another name or another user's.
TEST(FileSettingsStore, ASaveRemovesWhatKilledSavesLeftAndNothingElse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    // Makes a file and sets its times back by the given age, so that the test need not wait for
    // files to grow old.
    const auto make = [&dir](const QString& name, std::chrono::seconds age) {
        const QString file = dir.filePath(name);
        writeAll(file, "{}");
        const timespec times[2] = {{::time(nullptr) - age.count(), 0}, {::time(nullptr) - age.count(), 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, AT_SYMLINK_NOFOLLOW);
        return file;
    };
    using namespace std::chrono_literals;
    {
        // What a killed save leaves: the marked name the store gives its temporary files.
        FileSettingsStore store(path);
        // This save comes before the leftovers are made, so it cannot clear them away; the one
        // under test is further down.
        store.setObject(QStringLiteral("a.text"), QStringLiteral("first"));
        ASSERT_EQ(store.sync(), std::nullopt);
    }
    // Both have the store's marker and six characters after it. 61 seconds is just past the
    // minute.
    const QStringList left = {
        make(QStringLiteral(".settings.json.pelorin-save-Ab12Cd"), 2min),
        make(QStringLiteral(".settings.json.pelorin-save-zz99ZZ"), 61s),
    };
    // Each of these misses one condition: the first is only 10 seconds old, the next two lack the
    // marker, the fourth belongs to another settings file and the fifth has seven characters after
    // the marker instead of six. The last is the target of the link below and must stay last in
    // the list.
    const QStringList kept = {
        make(QStringLiteral(".settings.json.pelorin-save-New000"), 10s),
        make(QStringLiteral("settings.json.backup"), 1h),
        make(QStringLiteral("settings.json.Ab12Cd"), 1h),
        make(QStringLiteral(".other.json.pelorin-save-Ab12Cd"), 1h),
        make(QStringLiteral(".settings.json.pelorin-save-Ab12Cd7"), 1h),
        make(QStringLiteral("linked-to"), 1h),
    };
    const QString link = dir.filePath(QStringLiteral(".settings.json.pelorin-save-Link00"));
    ASSERT_TRUE(QFile::link(kept.last(), link));
    // An hour old, for the link and the folder, so that they are spared for what they are and not
    // for being new.
    const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(link).constData(), old, AT_SYMLINK_NOFOLLOW);
    const QString folder = dir.filePath(QStringLiteral(".settings.json.pelorin-save-Dir000"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), old, 0);
    std::optional<QString> othersFile;
    // Only root may give a file to another user, so without root this case is left out.
    if (::geteuid() == 0) {
        othersFile = make(QStringLiteral(".settings.json.pelorin-save-Other0"), 1h);
        ASSERT_EQ(::chown(QFile::encodeName(*othersFile).constData(), 65534, 65534), 0);
    }

    FileSettingsStore store(path);
    store.setObject(QStringLiteral("a.text"), QStringLiteral("second"));
    ASSERT_EQ(store.sync(), std::nullopt);
    EXPECT_EQ(FileSettingsStore(path).text(QStringLiteral("a.text")), QStringLiteral("second"));
    for (const QString& file : left) {
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    }
    // The link, the folder and, where it was made, the other user's file join the list, each with
    // a matching name and a sufficient age.
    for (const QString& file :
         kept + QStringList{link, folder} + (othersFile ? QStringList{*othersFile} : QStringList())) {
        // exists follows a link to its target, so the second test keeps a link counted even if its
        // target were gone.
        EXPECT_TRUE(QFileInfo(file).exists() || QFileInfo(file).isSymLink()) << file.toStdString();
    }
}

// Each typed reading is tried on its own kind, on other kinds and on a missing key. Text and data
// answer nothing when the kind is wrong, number answers 0 and boolean answers false.
TEST(SettingsStore, TypedReadingsTakeOnlyTheirOwnKindOfValue)
{
    MemorySettingsStore store;
    const QVariantMap values = sampleValues();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        store.setObject(it.key(), it.value());
    }
    store.setObject(QStringLiteral("a.zero"), 0);
    store.setObject(QStringLiteral("a.numeric.text"), QStringLiteral("900"));

    EXPECT_EQ(store.text(QStringLiteral("a.text")), QStringLiteral("30d ✓"));
    EXPECT_EQ(store.text(QStringLiteral("a.data")), std::nullopt);
    EXPECT_EQ(store.text(QStringLiteral("a.bool")), std::nullopt);
    EXPECT_EQ(store.text(QStringLiteral("missing")), std::nullopt);

    EXPECT_EQ(store.number(QStringLiteral("a.real")), 300.0);
    // The reading is a double, so 2^53 + 1 is rounded, and the literal here is rounded in the same
    // way. The exact value is available only through object.
    EXPECT_EQ(store.number(QStringLiteral("a.int")), 9007199254740993.0);
    // Text is not parsed: "900" gives 0, the same as a missing key.
    EXPECT_EQ(store.number(QStringLiteral("a.numeric.text")), 0);
    EXPECT_EQ(store.number(QStringLiteral("a.bool")), 0);
    EXPECT_EQ(store.number(QStringLiteral("missing")), 0);

    EXPECT_TRUE(store.boolean(QStringLiteral("a.bool")));
    // Numbers count as booleans, true unless zero: 0.25 is true without being cut to an integer
    // first, and the 0 below is false.
    EXPECT_TRUE(store.boolean(QStringLiteral("a.fraction")));
    EXPECT_FALSE(store.boolean(QStringLiteral("a.zero")));
    EXPECT_FALSE(store.boolean(QStringLiteral("a.text")));
    EXPECT_FALSE(store.boolean(QStringLiteral("missing")));

    EXPECT_EQ(store.data(QStringLiteral("a.data")), QByteArray("\x00\xff[\"x\"]", 7));
    EXPECT_EQ(store.data(QStringLiteral("a.text")), std::nullopt);

    // A value of a type no store keeps removes the key instead of storing something else.
    store.setObject(QStringLiteral("a.text"), QVariant(QPoint(1, 2)));
    // The key held a text before, so an invalid value here shows that the old one is gone too.
    EXPECT_FALSE(store.object(QStringLiteral("a.text")).isValid());
}
