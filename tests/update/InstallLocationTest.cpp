#include "update/InstallLocation.h"

#include "UpdateFixtures.h"
#include "platform/MemorySettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pelorin;
using namespace pelorin::test;

namespace {

const QString appID = QStringLiteral("app.pelorin.helper");

QString readAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

mode_t modeOf(const QString& path)
{
    struct stat status = {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

} // namespace

TEST(InstallLocation, TemporaryPlaces)
{
    const QStringList folders = {QStringLiteral("/tmp"), QStringLiteral("/var/tmp"), QStringLiteral("/media"),
                                 QStringLiteral("/run/media"), QStringLiteral("/run/user/1000")};
    struct Case
    {
        const char* path;
        bool temporary;
    };
    const Case cases[] = {
        {"/tmp/pelorin-helper", true},
        {"/var/tmp/x/pelorin-helper", true},
        {"/media/usb/pelorin-helper", true},
        {"/run/media/me/usb/pelorin-helper", true},
        {"/run/user/1000/doc/pelorin-helper", true},
        {"/tmpfiles/pelorin-helper", false},
        {"/home/me/Downloads/pelorin-helper", false},
        {"/opt/pelorin-helper", false},
        {"/run/user/10000/pelorin-helper", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InstallLocation::isTemporary(QString::fromUtf8(c.path), folders), c.temporary) << c.path;
    }
    EXPECT_TRUE(InstallLocation::temporaryFolders().contains(QStringLiteral("/tmp")));
}

TEST(InstallLocation, OnlyALastingWritablePlaceCanBeReplaced)
{
    QTemporaryDir dir;
    const QString writable = dir.filePath(QStringLiteral("apps/pelorin-helper"));
    const QString locked = dir.filePath(QStringLiteral("locked/pelorin-helper"));
    writeBundle(writable, appID, QStringLiteral("1"), QStringLiteral("x"));
    writeBundle(locked, appID, QStringLiteral("1"), QStringLiteral("x"));
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("locked"))).constData(), 0555);

    EXPECT_EQ(InstallLocation::of(writable, {}), writable);
    EXPECT_EQ(InstallLocation::of(writable, {dir.path()}), std::nullopt);
    if (::geteuid() != 0) {
        EXPECT_EQ(InstallLocation::of(locked, {}), std::nullopt);
    }
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("locked"))).constData(), 0755);
}

TEST(InstallLocation, WhichCopiesAreOfferedTheMove)
{
    const QString home = QStringLiteral("/home/me");
    struct Case
    {
        const char* path;
        bool declined;
        bool offered;
    };
    const Case cases[] = {
        {"/home/me/Downloads/pelorin-helper", false, true},
        {"/home/me/Downloads/pelorin-helper", true, false},
        {"/media/usb/pelorin-helper", false, true},
        {"/opt/pelorin-helper", false, false},
        {"/home/me/Applications/pelorin-helper", false, false},
        {"/home/me/Applications2/pelorin-helper", false, true},
        {"/optional/pelorin-helper", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InstallLocation::shouldOfferMove(QString::fromUtf8(c.path), c.declined, home), c.offered) << c.path;
    }
}

TEST(InstallLocation, OfferTexts)
{
    EXPECT_EQ(InstallLocation::offer(QStringLiteral("pelorin-helper"), QStringLiteral("/home/me/Applications"),
                                     QStringLiteral("/home/me")),
              (InstallLocation::Offer{QStringLiteral("Move pelorin-helper to ~/Applications?"),
                                      QStringLiteral("From there it can start when you log in and keep itself up to "
                                                     "date."),
                                      QStringLiteral("Move and Reopen"), QStringLiteral("Not Now")}));
    EXPECT_EQ(
        InstallLocation::offer(QStringLiteral("pelorin-helper"), QStringLiteral("/opt"), QStringLiteral("/home/me"))
            .message,
        QStringLiteral("Move pelorin-helper to /opt?"));
    EXPECT_EQ(InstallLocation::failureTexts(QStringLiteral("pelorin-helper"), QStringLiteral("Permission denied")),
              std::make_pair(QStringLiteral("pelorin-helper could not be moved"),
                             QStringLiteral("Permission denied\nMove it to ~/Applications in the file manager "
                                            "instead.")));
}

class MoveOffer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        home = m_dir.filePath(QStringLiteral("home"));
        bundle = home + QStringLiteral("/Downloads/pelorin-helper");
        writeBundle(bundle, appID, QStringLiteral("1.0"), QStringLiteral("x"));
        QDir().mkpath(bundle + QStringLiteral("/share/icons"));
        QFile::link(QStringLiteral("../bin"), bundle + QStringLiteral("/share/tools"));
        hooks.ask = [this](const InstallLocation::Offer& offer) {
            asked.append(offer.message);
            return answer;
        };
        hooks.reportFailure = [this](const QString& message, const QString& informative) {
            failures.append(message + QLatin1Char('|') + informative);
        };
        hooks.relaunch = [this](const QString& moved) { relaunched.append(moved); };
    }

    std::optional<QString> offer(const QString& systemFolder)
    {
        return InstallLocation::offerMoveIfNeeded(store, bundle, home, hooks, systemFolder);
    }

    QString noSystemFolder() const { return m_dir.filePath(QStringLiteral("no-such-folder")); }

    QTemporaryDir m_dir;
    QString home;
    QString bundle;
    MemorySettingsStore store;
    InstallLocation::Hooks hooks;
    bool answer = false;
    QStringList asked;
    QStringList failures;
    QStringList relaunched;
};

TEST_F(MoveOffer, NotNowIsStoredAndNotAskedAgain)
{
    EXPECT_EQ(offer(noSystemFolder()), std::nullopt);
    EXPECT_EQ(asked, QStringList{QStringLiteral("Move pelorin-helper to ~/Applications?")});
    EXPECT_TRUE(store.boolean(InstallLocation::declinedKey()));
    answer = true;
    EXPECT_EQ(offer(noSystemFolder()), std::nullopt);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(relaunched.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/Applications")));
}

TEST_F(MoveOffer, MovesIntoHomeApplicationsKeepingModesAndLinks)
{
    answer = true;
    const QString target = home + QStringLiteral("/Applications/pelorin-helper");
    EXPECT_EQ(offer(noSystemFolder()), target);
    EXPECT_EQ(relaunched, QStringList{target});
    EXPECT_FALSE(store.boolean(InstallLocation::declinedKey()));
    EXPECT_EQ(modeOf(target + QStringLiteral("/bin/pelorin-helper")), 0755u);
    EXPECT_EQ(modeOf(target + QStringLiteral("/pelorin-bundle.json")),
              modeOf(bundle + QStringLiteral("/pelorin-bundle.json")));
    EXPECT_EQ(QFileInfo(target + QStringLiteral("/share/tools")).isSymLink(), true);
    EXPECT_EQ(QFile::symLinkTarget(target + QStringLiteral("/share/tools")), target + QStringLiteral("/bin"));
    // The running copy stays where it is.
    EXPECT_TRUE(QFileInfo::exists(bundle + QStringLiteral("/bin/pelorin-helper")));
}

TEST_F(MoveOffer, AWritableSystemFolderIsPreferred)
{
    answer = true;
    const QString system = m_dir.filePath(QStringLiteral("opt"));
    QDir().mkpath(system);
    EXPECT_EQ(offer(system), system + QStringLiteral("/pelorin-helper"));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Move pelorin-helper to ") + system + QLatin1Char('?')});
}

TEST_F(MoveOffer, ReplacesWhatStandsAtTheTargetAndRemovesALinkAsALink)
{
    answer = true;
    const QString applications = home + QStringLiteral("/Applications");
    const QString sentinel = m_dir.filePath(QStringLiteral("sentinel"));
    QDir().mkpath(sentinel);
    QFile file(sentinel + QStringLiteral("/keep"));
    file.open(QIODevice::WriteOnly);
    file.write("keep");
    file.close();
    QDir().mkpath(applications);
    QFile::link(sentinel, applications + QStringLiteral("/pelorin-helper"));

    EXPECT_EQ(offer(noSystemFolder()), applications + QStringLiteral("/pelorin-helper"));
    EXPECT_FALSE(QFileInfo(applications + QStringLiteral("/pelorin-helper")).isSymLink());
    EXPECT_EQ(readAll(sentinel + QStringLiteral("/keep")), QStringLiteral("keep"));
    EXPECT_EQ(QDir(sentinel).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("keep")});

    // An older copy there is replaced as a whole.
    QFile stale(applications + QStringLiteral("/pelorin-helper/stale"));
    stale.open(QIODevice::WriteOnly);
    stale.close();
    store.remove(InstallLocation::declinedKey());
    EXPECT_TRUE(offer(noSystemFolder()));
    EXPECT_FALSE(QFileInfo::exists(applications + QStringLiteral("/pelorin-helper/stale")));
}

TEST_F(MoveOffer, AFailedMoveIsReportedAndStoresNothing)
{
    answer = true;
    // "Applications" is a file, so the folder cannot be made.
    QFile blocker(home + QStringLiteral("/Applications"));
    blocker.open(QIODevice::WriteOnly);
    blocker.close();
    EXPECT_EQ(offer(noSystemFolder()), std::nullopt);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("pelorin-helper could not be moved|")));
    EXPECT_TRUE(failures[0].endsWith(QStringLiteral("\nMove it to ~/Applications in the file manager instead.")));
    EXPECT_TRUE(relaunched.isEmpty());
    EXPECT_FALSE(store.boolean(InstallLocation::declinedKey()));
}
