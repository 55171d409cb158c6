/*
 * Runs AppUpdater's installation directly, with no model or controller around it, on real files in
 * a temporary folder. Each test publishes a zip on a scripted server, gets a matching manifest
 * back, may spoil one part of either, and installs. A success is followed until the swap script
 * has put the new bundle in place and started it. A failure is compared by its message, and the
 * folder around the bundle is checked for traces. The last test covers how work folders are
 * created and how leftover ones are cleared.
 */
#include "update/AppUpdater.h"

#include "UpdateFixtures.h"
#include "support/AsyncTest.h"
#include "support/ScopedUmask.h"
#include "support/ScriptedServer.h"
#include "support/VirtualTime.h"
#include "update/ReleaseSignature.h"
#include "update/UpdateSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace pelorin;
using namespace pelorin::test;

namespace {

const QString appID = QStringLiteral("app.pelorin.helper");
const QString arch = QStringLiteral("x86_64");
// The name stays the same whichever version a test publishes, so the version checks rest on the
// manifest and the bundle and not on the file name.
const QString zipName = QStringLiteral("Pelorin-Helper-0.2.0.zip");
// No process has this id (it is above the kernel's largest), so the script never waits.
constexpr qint64 goneProcess = 99'999'999;

// A file that is missing or cannot be opened reads as an empty string, so comparisons with
// expected text fail instead of stopping the test.
QString readAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// A home whose path holds blanks and quotes, with an installed bundle and a sentinel folder beside
// it, and a scripted server that publishes a signed release.
class AppUpdaterInstall : public ::testing::Test
{
protected:
    // The installed bundle is version 0.1.0 and releases default to 0.2.0, so the version text
    // found at the destination later tells which of the two is there.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        apps = m_dir.filePath(QStringLiteral("my \"apps\" 'here'"));
        destination = apps + QStringLiteral("/pelorin-helper");
        sentinel = apps + QStringLiteral("/sentinel");
        writeBundle(destination, appID, QStringLiteral("0.1.0"), arch);
        QDir().mkpath(sentinel);
        QFile file(sentinel + QStringLiteral("/keep"));
        file.open(QIODevice::WriteOnly);
        file.write("keep");
        // Built here on the fixture's virtual time and kept for the whole test, so a download
        // limit set on it lasts until it is set back.
        m_session.emplace(m_time);
    }

    // Gives a fresh copy on each call, which lets a test clear a single field, such as the key,
    // without touching the other installations.
    AppUpdater::Environment environment() const
    {
        AppUpdater::Environment environment;
        environment.installLocation = destination;
        environment.appID = appID;
        environment.arch = arch;
        environment.signingKey = m_keys.publicKey();
        environment.processID = goneProcess;
        environment.swapWait = std::chrono::milliseconds(300);
        return environment;
    }

    // Publishes `zip`, signed by the test's key, and gives the manifest that names it.
    ReleaseManifest publish(const QByteArray& zip, const QString& version = QStringLiteral("0.2.0"))
    {
        // Every call replaces the route, so the server hands out only the zip published last. A
        // manifest kept from an earlier call would no longer match it.
        m_server.route("GET", "/downloads/" + zipName.toUtf8(), ScriptedResponse::text(zip));
        ReleaseManifest manifest;
        manifest.bundleID = appID;
        manifest.version = version;
        // Digest, size, signature and fingerprint all come from the same bytes and key, so the
        // manifest is valid until a test changes a field.
        manifest.zip = {zipName, sha256Hex(zip), zip.size(), QString::fromLatin1(m_keys.sign(zip).toBase64()),
                        ReleaseSignature::fingerprint(m_keys.publicKey())};
        return manifest;
    }

    // The message of the installation's failure, or "" when the swap script was started.
    QString install(const ReleaseManifest& manifest, const AppUpdater::Environment& environment)
    {
        try {
            // The error thrown inside the task comes out of runTask(), which is why the catch
            // below can turn it into a message. Any exception of another type would pass through
            // and fail the test.
            runTask(AppUpdater::install(manifest, m_server.baseURL().toString(), &*m_session, environment, {}));
            return {};
        } catch (const Error& error) {
            return error.message();
        }
    }
    QString install(const ReleaseManifest& manifest) { return install(manifest, environment()); }

    // Lists hidden entries too, so a leftover folder is found whether or not its name begins with
    // a dot. Folders made for another app id do not match the prefix.
    QStringList workFolders() const
    {
        return QDir(apps).entryList({AppUpdater::workFolderPrefix(appID) + QLatin1Char('*')},
                                    QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // What an installation that failed must leave: the old bundle, the sentinel, no work folder.
    void expectUntouched(const char* label)
    {
        EXPECT_EQ(workFolders(), QStringList()) << label;
        EXPECT_EQ(readAll(sentinel + QStringLiteral("/keep")), QStringLiteral("keep")) << label;
        // A count of exactly one, the file "keep", shows that nothing was written into the
        // neighbouring folder, for example through a link in the archive.
        EXPECT_EQ(QDir(sentinel).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1) << label;
        EXPECT_TRUE(readAll(destination + QStringLiteral("/pelorin-bundle.json")).contains(QStringLiteral("0.1.0")))
            << label;
        EXPECT_FALSE(QFileInfo::exists(apps + QStringLiteral("/started"))) << label;
        // The archive with an absolute path names exactly this file, outside the folder that holds
        // the bundle.
        EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("escaped")))) << label;
    }

    static QString reason(const QString& why) { return UpdateFailure::archive(why).message(); }

    // The entries are empty files named by their index, so a large count stays cheap to build
    // while it still counts fully towards the entry limit.
    static QList<ZipEntry> manyEntries(const QString& root, qsizetype count)
    {
        QList<ZipEntry> entries;
        for (qsizetype i = 0; i < count; ++i) {
            entries.append(ZipEntry::file(root + QStringLiteral("/many/") + QString::number(i), {}));
        }
        return entries;
    }
    // A small file whose headers claim `size` bytes.
    static ZipEntry sized(const QString& path, qint64 size)
    {
        // The content is five bytes whatever size is claimed, so a limit on the unpacked size can
        // be tested without gigabytes of data.
        ZipEntry entry = ZipEntry::file(path, "small");
        entry.forcedSize = size;
        return entry;
    }

    QTemporaryDir m_dir;
    QString apps;
    QString destination;
    QString sentinel;
    VirtualTime m_time;
    ScriptedServer m_server;
    // Optional because it is only built in SetUp(). It is declared after the time it is built on,
    // so it is destroyed first.
    std::optional<UpdateSession> m_session;
    // Signs what publish() serves and is also the key environment() trusts, so a published zip
    // passes the signature check unless a test interferes.
    TestKeyPair m_keys;
};

} // namespace

TEST_F(AppUpdaterInstall, ReplacesTheBundleAndStartsTheNewCopy)
{
    ReleaseManifest manifest =
        publish(makeZip(bundleEntries(QStringLiteral("pelorin-helper"), appID, QStringLiteral("0.2.0"), arch)));
    // The digest is hexadecimal, so its letters may be in either case. Installing with capitals
    // shows that the comparison ignores the difference.
    manifest.zip.sha256 = manifest.zip.sha256.toUpper();

    ASSERT_EQ(install(manifest), QString());

    const QString started = apps + QStringLiteral("/started");
    // The script goes on after install() has returned. Both signs are needed: the new copy has
    // run, and the script has removed its work folder.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(started) && workFolders().isEmpty(); }));
    // The new copy was started from its final place and not from the work folder, which is gone by
    // now.
    EXPECT_EQ(readAll(started).trimmed(), destination + QStringLiteral("/bin/pelorin-helper"));
    EXPECT_TRUE(readAll(destination + QStringLiteral("/pelorin-bundle.json")).contains(QStringLiteral("0.2.0")));
    EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral(".previous")));
    // A link inside the bundle survives the unpacking, and after the move it points into the
    // bundle's final place.
    EXPECT_EQ(QFileInfo(destination + QStringLiteral("/share/current")).symLinkTarget(),
              destination + QStringLiteral("/bin"));
    EXPECT_EQ(readAll(sentinel + QStringLiteral("/keep")), QStringLiteral("keep"));
    // Modes are masked to 0755 for folders and executables, 0644 for other files.
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(destination + QStringLiteral("/bin/pelorin-helper")).constData(), &status), 0);
    // The mask 07777 drops the file type but keeps the setuid, setgid and sticky bits, so equality
    // with 0755 also shows that none of those three is set.
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat(QFile::encodeName(destination + QStringLiteral("/pelorin-bundle.json")).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    ASSERT_EQ(::stat(QFile::encodeName(destination).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    // The download carried no token and named the app.
    const ScriptedRequest request = m_server.lastRequest();
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_TRUE(request.header("User-Agent").startsWith("PelorinMenuBar/"));
}

// Modes must come from the updater itself, not from the process's umask or from what the archive
// asks for.
TEST_F(AppUpdaterInstall, UnpackedModesHoldWhateverTheUmaskAndForImpliedFolders)
{
    // With a umask of 0 the system takes no permission bits away, so a folder or file created with
    // a wide mode would stay writable for everyone and show up below.
    const ScopedUmask open(0);
    // No folder has an entry of its own: every one is implied by the files below it.
    QList<ZipEntry> entries;
    for (const ZipEntry& entry :
         bundleEntries(QStringLiteral("pelorin-helper"), appID, QStringLiteral("0.2.0"), arch)) {
        if (entry.kind != ZipEntry::Kind::folder) {
            entries.append(entry);
        }
    }
    // Asks for 0666 and is expected to end as 0644. It also sits below two further folders, icons
    // and hicolor, that no entry mentions.
    entries.append(ZipEntry::file(QStringLiteral("pelorin-helper/share/icons/hicolor/app.svg"), "<svg/>", 0666));
    ASSERT_EQ(install(publish(makeZip(entries))), QString());
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(apps + QStringLiteral("/started")); }));

    const auto modeOf = [](const QString& path) {
        struct stat status = {};
        // On failure the result is 0, which equals none of the expected modes, so a missing path
        // fails the comparison. lstat() looks at the path itself and does not follow a link.
        return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
    };
    // The empty string stands for the bundle's own folder.
    for (const char* folder : {"", "/bin", "/share", "/share/icons", "/share/icons/hicolor"}) {
        EXPECT_EQ(modeOf(destination + QString::fromLatin1(folder)), 0755u) << folder;
    }
    EXPECT_EQ(modeOf(destination + QStringLiteral("/bin/pelorin-helper")), 0755u);
    EXPECT_EQ(modeOf(destination + QStringLiteral("/pelorin-bundle.json")), 0644u);
    EXPECT_EQ(modeOf(destination + QStringLiteral("/share/icons/hicolor/app.svg")), 0644u);
}

// Each archive holds a complete, valid bundle plus something that must not be accepted. All are
// signed and have the right digest, so the refusal comes from the contents alone.
TEST_F(AppUpdaterInstall, RefusesHostileArchivesBeforeAnythingLeavesTheWorkFolder)
{
    const QString root = QStringLiteral("pelorin-helper");
    const QList<ZipEntry> bundle = bundleEntries(root, appID, QStringLiteral("0.2.0"), arch);
    // libarchive reads a fifo's mode in a zip as a plain file's (a known quirk of some zip tools),
    // and zips hold no hard links, so devices and sockets stand for the special files.
    ZipEntry block = ZipEntry::file(root + QStringLiteral("/disk"), {});
    block.forcedType = S_IFBLK;
    ZipEntry device = ZipEntry::file(root + QStringLiteral("/tty"), {});
    device.forcedType = S_IFCHR;
    ZipEntry socket = ZipEntry::file(root + QStringLiteral("/sock"), {});
    socket.forcedType = S_IFSOCK;
    const QString notOpened = reason(UpdateFailure::notOpenable());
    const QString noApp = reason(UpdateFailure::holdsNoApp());
    struct Case
    {
        const char* name;
        QList<ZipEntry> extra;
        QString message;
    };
    // Two cases hide their effect. In "link through a link" the target "self/../.." reads as one
    // folder above the bundle, but self is the bundle itself, so following it ends two above. In
    // the size case each file claims 1536 MiB, below the limit of 2 GiB, and only the sum of 3 GiB
    // exceeds it. The entry case fills up to 20,001 in total, the bundle's own entries included,
    // which is one too many.
    const QList<Case> cases = {
        {"dot-dot", {ZipEntry::file(root + QStringLiteral("/../../escaped"), "x")}, notOpened},
        {"dot-dot first", {ZipEntry::file(QStringLiteral("../escaped"), "x")}, notOpened},
        {"absolute", {ZipEntry::file(m_dir.filePath(QStringLiteral("escaped")), "x")}, notOpened},
        {"through a link",
         {ZipEntry::link(root + QStringLiteral("/out"), QStringLiteral("share")),
          ZipEntry::file(root + QStringLiteral("/out/x"), "x")},
         notOpened},
        {"file before its link",
         {ZipEntry::file(root + QStringLiteral("/out/x"), "x"),
          ZipEntry::link(root + QStringLiteral("/out"), QStringLiteral("share"))},
         notOpened},
        {"absolute link", {ZipEntry::link(root + QStringLiteral("/etc"), QStringLiteral("/etc"))}, notOpened},
        {"climbing link", {ZipEntry::link(root + QStringLiteral("/up"), QStringLiteral("../../sentinel"))}, notOpened},
        {"link through a link",
         {ZipEntry::link(root + QStringLiteral("/self"), QStringLiteral(".")),
          ZipEntry::link(root + QStringLiteral("/up"), QStringLiteral("self/../.."))},
         notOpened},
        {"block device", {block}, notOpened},
        {"device", {device}, notOpened},
        {"socket", {socket}, notOpened},
        {"two apps", bundleEntries(QStringLiteral("second"), appID, QStringLiteral("0.2.0"), arch), noApp},
        {"more than 20,000 entries", manyEntries(root, 20'001 - bundle.size()), notOpened},
        {"more than 2 GiB in its headers",
         {sized(root + QStringLiteral("/a"), qint64(1536) << 20),
          sized(root + QStringLiteral("/b"), qint64(1536) << 20)},
         notOpened},
    };
    for (const Case& c : cases) {
        const ReleaseManifest manifest = publish(makeZip(bundle + c.extra));
        EXPECT_EQ(install(manifest), c.message) << c.name;
        // Checked after every case and not once at the end, so that a trace left behind is
        // reported under the archive that caused it.
        expectUntouched(c.name);
    }

    const ReleaseManifest none = publish(makeZip({ZipEntry::file(QStringLiteral("readme"), "no app here")}));
    EXPECT_EQ(install(none), noApp);
    expectUntouched("none");
    // A folder with the info file but no executable is no app either.
    const ReleaseManifest partial = publish(makeZip(bundle.first(3)));
    EXPECT_EQ(install(partial), noApp);
    expectUntouched("partial");
}

// The id is checked in both the manifest and the bundle, and the architecture and version are
// compared with the bundle's own info, so a correctly signed zip of the wrong app is still
// refused.
TEST_F(AppUpdaterInstall, BundleChecks)
{
    const QString root = QStringLiteral("pelorin-helper");
    const QString differs = reason(UpdateFailure::differentApp());
    struct Case
    {
        const char* name;
        QString id;
        QString bundleVersion;
        QString manifestVersion;
        QString bundleArch;
        QString manifestID;
        QString message;
    };
    // In the last case 1.2.0 and 1.2 could pass for the same version, yet the installation is
    // refused: the manifest's text and the bundle's text must be identical.
    const Case cases[] = {
        {"other id", QStringLiteral("app.other"), QStringLiteral("0.2.0"), QStringLiteral("0.2.0"), arch, appID,
         differs},
        {"other manifest id", appID, QStringLiteral("0.2.0"), QStringLiteral("0.2.0"), arch,
         QStringLiteral("app.other"), differs},
        {"other arch", appID, QStringLiteral("0.2.0"), QStringLiteral("0.2.0"), QStringLiteral("arm64"), appID,
         differs},
        {"version text", appID, QStringLiteral("1.2.0"), QStringLiteral("1.2"), arch, appID,
         reason(UpdateFailure::versionDiffers())},
    };
    for (const Case& c : cases) {
        ReleaseManifest manifest =
            publish(makeZip(bundleEntries(root, c.id, c.bundleVersion, c.bundleArch)), c.manifestVersion);
        // Set after publish(), which always fills in the usual app id. The signature covers only
        // the zip, so it stays valid.
        manifest.bundleID = c.manifestID;
        EXPECT_EQ(install(manifest), c.message) << c.name;
        expectUntouched(c.name);
    }
}

// Each block publishes anew and breaks one thing, which also puts the server's route back to the
// good zip after the block before.
TEST_F(AppUpdaterInstall, ChecksumSignerAndDownloadFailures)
{
    const QByteArray zip =
        makeZip(bundleEntries(QStringLiteral("pelorin-helper"), appID, QStringLiteral("0.2.0"), arch));
    const QString checksum = UpdateFailure(UpdateFailure::Kind::checksum).message();
    {
        ReleaseManifest manifest = publish(zip);
        // The digest is not trimmed before it is compared, so one blank is enough to refuse the
        // zip.
        manifest.zip.sha256 = QLatin1Char(' ') + manifest.zip.sha256;
        EXPECT_EQ(install(manifest), checksum);
        expectUntouched("blank before the digest");
    }
    {
        // One byte changed and published with its own digest: only the signature tells.
        QByteArray changed = zip;
        // Flipping one bit always gives a different byte, so the signature over the old bytes can
        // no longer match.
        changed[10] = char(changed[10] ^ 1);
        ReleaseManifest manifest = publish(zip);
        m_server.route("GET", "/downloads/" + zipName.toUtf8(), ScriptedResponse::text(changed));
        manifest.zip.sha256 = sha256Hex(changed);
        // The fingerprint still names the trusted key, so the message is about a broken signature
        // and not about another signer.
        EXPECT_EQ(install(manifest), reason(UpdateFailure::signatureBroken()));
        expectUntouched("changed byte");
    }
    {
        ReleaseManifest manifest = publish(zip);
        // The signature itself is still there and correct. A missing signer is treated like a
        // foreign one.
        manifest.zip.signer.reset();
        EXPECT_EQ(install(manifest), reason(UpdateFailure::otherSigner()));
        expectUntouched("no signer");
    }
    {
        const ReleaseManifest manifest = publish(zip);
        // One byte less than the zip needs, so the limit is passed only by the last byte and the
        // download fails as a whole.
        m_session->setDownloadLimit(zip.size() - 1);
        EXPECT_EQ(install(manifest), UpdateFailure(UpdateFailure::Kind::download).message());
        expectUntouched("over the cap");
        // The session is shared by the blocks that follow, and with the small limit still in place
        // they would fail for the wrong reason.
        m_session->setDownloadLimit(UpdateSession::downloadLimit);
    }
    {
        const ReleaseManifest manifest = publish(zip);
        m_server.route("GET", "/downloads/" + zipName.toUtf8(), ScriptedResponse::text("gone", 404));
        EXPECT_EQ(install(manifest), UpdateFailure(UpdateFailure::Kind::download).message());
        expectUntouched("404");
    }
    const QString notInstallable = UpdateFailure(UpdateFailure::Kind::notInstallable).message();
    {
        // Without a trusted key the signer test cannot pass, so nothing is even downloaded.
        const int requests = m_server.requestCount();
        auto keyless = environment();
        keyless.signingKey.reset();
        EXPECT_EQ(install(publish(zip), keyless), notInstallable);
        auto nowhere = environment();
        nowhere.installLocation.reset();
        EXPECT_EQ(install(publish(zip), nowhere), notInstallable);
        ReleaseManifest unsafe = publish(zip);
        unsafe.zip.file = QStringLiteral("../x.zip");
        EXPECT_EQ(install(unsafe), notInstallable);
        // All three refusals, for a missing key, a missing install location and a file name that
        // climbs out of its folder, happen before the first request is sent.
        EXPECT_EQ(m_server.requestCount(), requests);
        expectUntouched("not installable");
    }
}

// A folder is removed only if its name is the prefix for the given app id followed by a UUID.
// Since several apps may share one folder, a looser match would delete another app's work or a
// user's files.
TEST_F(AppUpdaterInstall, StaleWorkFoldersAreRemovedAndOthersKept)
{
    const QString uuid = QStringLiteral("0F8E3A5C-1B2D-4E6F-8A9B-0C1D2E3F4A5B");
    const QString stale = apps + QLatin1Char('/') + AppUpdater::workFolderPrefix(appID) + uuid;
    // Has the right prefix, but "notes" is no UUID, so it must stay.
    const QString other = apps + QLatin1Char('/') + AppUpdater::workFolderPrefix(appID) + QStringLiteral("notes");
    // Another app's pending work beside this one (a demo copy and a real one, say) is not ours.
    const QString otherApp =
        apps + QLatin1Char('/') + AppUpdater::workFolderPrefix(QStringLiteral("app.pelorin.demo")) + uuid;
    const QString oldStyle = apps + QStringLiteral("/pelorin-update-") + uuid;
    for (const QString& folder : {stale, other, otherApp, oldStyle}) {
        // The inner folder means the stale one is not empty, so removing it has to take its
        // contents along.
        QDir().mkpath(folder + QStringLiteral("/unpacked"));
    }
    // The name matches in full, but it is a link to the sentinel folder. Deleting through it would
    // empty that folder, which the check of "keep" below would show.
    QFile::link(sentinel, apps + QLatin1Char('/') + AppUpdater::workFolderPrefix(appID) +
                              QStringLiteral("1F8E3A5C-1B2D-4E6F-8A9B-0C1D2E3F4A5B"));
    AppUpdater::removeStaleWorkFolders(destination, appID);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_TRUE(QFileInfo::exists(otherApp));
    EXPECT_TRUE(QFileInfo::exists(oldStyle));
    EXPECT_EQ(readAll(sentinel + QStringLiteral("/keep")), QStringLiteral("keep"));
    // The same folder that was kept a moment ago goes once its own app id is given, so it was the
    // id in the prefix that protected it.
    AppUpdater::removeStaleWorkFolders(destination, QStringLiteral("app.pelorin.demo"));
    EXPECT_FALSE(QFileInfo::exists(otherApp));

    // With nothing masked by the umask, the 0700 expected below has to come from
    // createWorkFolder() itself. Other users then cannot reach what is unpacked there.
    const ScopedUmask open(0);
    const QString work = AppUpdater::createWorkFolder(destination, appID);
    EXPECT_EQ(QFileInfo(work).absolutePath(), apps);
    EXPECT_TRUE(QFileInfo(work).fileName().startsWith(AppUpdater::workFolderPrefix(appID)));
    struct stat status = {};
    // lstat() does not follow links, so the test after it accepts only a real folder under this
    // name.
    ASSERT_EQ(::lstat(QFile::encodeName(work).constData(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0700u);
}
