/*
 * Checks where an installed copy may be replaced, when the user is offered a move to a lasting
 * folder, and what that move does on disk. The plain tests feed paths to the decision functions.
 * The fixture tests run the whole offer, from question through copy to relaunch, in a temporary
 * home folder, with hooks that record calls in place of real dialogs and restarts. The settings
 * store carries a refusal from one offer to the next. The link tests cover paths that differ as
 * text but lead to the same copy.
 */
#include "update/InstallLocation.h"

#include "UpdateFixtures.h"
#include "platform/MemorySettingsStore.h"
#include "support/AsyncTest.h"
#include "support/ScopedUmask.h"
#include "support/ScriptedServer.h"
#include "update/AppBundle.h"
#include "update/FileSystemError.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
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
    // A file that cannot be opened reads as an empty text, so a comparison with expected content
    // fails.
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// The answer of a test's offer hook, ready at once.
QCoro::Task<bool> answered(bool answer)
{
    co_return answer;
}

mode_t modeOf(const QString& path)
{
    // Zeroed first, so that a path that does not exist gives mode 0. Being read with lstat, a link
    // reports its own mode, not that of its target.
    struct stat status = {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type, so results
    // compare directly with values such as 0755.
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
    // A folder matches by whole path components at any depth: /tmp does not cover /tmpfiles, nor
    // does /run/user/1000 cover /run/user/10000, though both are prefixes as text.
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
    // Written before the parent folder loses its write permission below, as an ordinary user could
    // not create the bundle afterwards.
    writeBundle(locked, appID, QStringLiteral("1"), QStringLiteral("x"));
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("locked"))).constData(), 0555);

    EXPECT_EQ(InstallLocation::of(writable, {}), writable);
    // The same writable copy is refused once its surroundings are listed as temporary, so being
    // writable is not enough.
    EXPECT_EQ(InstallLocation::of(writable, {dir.path()}), std::nullopt);
    // Root may write whatever the folder's mode says, so the refusal can be seen by ordinary users
    // only. The mode is put back afterwards so that the temporary folder's contents can be
    // deleted.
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
    // A stored refusal wins over the location. Copies in /opt or the home Applications folder
    // count as in place, but Applications2 and /optional merely begin with the same letters and
    // are still offered the move.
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
    // A folder outside the home folder is written in full; the "~" form above is for places within
    // it.
    EXPECT_EQ(
        InstallLocation::offer(QStringLiteral("pelorin-helper"), QStringLiteral("/opt"), QStringLiteral("/home/me"))
            .message,
        QStringLiteral("Move pelorin-helper to /opt?"));
    // The advice names ~/Applications even if the failed move was aimed elsewhere, since the
    // function is not told the target.
    EXPECT_EQ(InstallLocation::failureTexts(QStringLiteral("pelorin-helper"), QStringLiteral("Permission denied")),
              std::make_pair(QStringLiteral("pelorin-helper could not be moved"),
                             QStringLiteral("Permission denied\nMove it to ~/Applications in the file manager "
                                            "instead.")));
}

// Gives a test its own home folder with a running copy in Downloads, and hooks that note what they
// are called with. GoogleTest builds a new object for each test, so the store and the recorded
// lists start empty. Tests set `answer`, call offer() and then look at the lists and the disk.
class MoveOffer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here also keeps the test body from running on an unusable path.
        ASSERT_TRUE(m_dir.isValid());
        home = m_dir.filePath(QStringLiteral("home"));
        bundle = home + QStringLiteral("/Downloads/pelorin-helper");
        writeBundle(bundle, appID, QStringLiteral("1.0"), QStringLiteral("x"));
        QDir().mkpath(bundle + QStringLiteral("/share/icons"));
        // The link's text is relative and leads to the bundle's own bin folder, so a copied bundle
        // shows whether links were kept as they are or rewritten.
        QFile::link(QStringLiteral("../bin"), bundle + QStringLiteral("/share/tools"));
        // `answer` is read when the question is asked, not when the hook is set, so a test can
        // change it between offers.
        hooks.ask = [this](const InstallLocation::Offer& offer) {
            asked.append(offer.message);
            return answered(answer);
        };
        hooks.reportFailure = [this](const QString& message, const QString& informative) {
            failures.append(message + QLatin1Char('|') + informative);
        };
        hooks.relaunch = [this](const QString& moved) { relaunched.append(moved); };
    }

    std::optional<QString> offer(const QString& systemFolder)
    {
        // Gives the path of the moved copy, or nothing when no move took place, be it declined,
        // not needed or failed.
        return runTask(InstallLocation::offerMoveIfNeeded(store, bundle, home, hooks, systemFolder));
    }

    // Nothing creates this folder, so the move falls back to Applications in the home folder.
    QString noSystemFolder() const { return m_dir.filePath(QStringLiteral("no-such-folder")); }

    // The message box on screen, once it shows.
    static QMessageBox* shownDialog()
    {
        QMessageBox* box = nullptr;
        // Qt lists hidden top-level widgets too, hence the check for visibility. If no box shows
        // before the wait ends, the result is null, which callers must test before using it.
        waitUntil([&box] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* candidate = qobject_cast<QMessageBox*>(widget); candidate && candidate->isVisible()) {
                    box = candidate;
                }
            }
            return box != nullptr;
        });
        return box;
    }

    QTemporaryDir m_dir;
    QString home;
    QString bundle;
    // Kept across several offers in one test, which is how a remembered refusal can be observed.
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
    // A second question would now be answered with yes and lead to a move, so the checks below
    // would notice if the stored refusal were ignored.
    answer = true;
    EXPECT_EQ(offer(noSystemFolder()), std::nullopt);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(relaunched.isEmpty());
    // The target's parent folder is not made until the user agrees.
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/Applications")));
}

TEST_F(MoveOffer, MovesIntoHomeApplicationsKeepingModesAndLinks)
{
    answer = true;
    const QString target = home + QStringLiteral("/Applications/pelorin-helper");
    EXPECT_EQ(offer(noSystemFolder()), target);
    EXPECT_EQ(relaunched, QStringList{target});
    // Agreeing leaves the refusal unset.
    EXPECT_FALSE(store.boolean(InstallLocation::declinedKey()));
    EXPECT_EQ(modeOf(target + QStringLiteral("/bin/pelorin-helper")), 0755u);
    EXPECT_EQ(modeOf(target + QStringLiteral("/pelorin-bundle.json")),
              modeOf(bundle + QStringLiteral("/pelorin-bundle.json")));
    EXPECT_EQ(QFileInfo(target + QStringLiteral("/share/tools")).isSymLink(), true);
    // symLinkTarget() gives an absolute path worked out from where the link stands. A result
    // inside the new copy shows that "../bin" was kept; a link rewritten as absolute would still
    // lead to the old copy in Downloads.
    EXPECT_EQ(QFile::symLinkTarget(target + QStringLiteral("/share/tools")), target + QStringLiteral("/bin"));
    // The running copy stays where it is.
    EXPECT_TRUE(QFileInfo::exists(bundle + QStringLiteral("/bin/pelorin-helper")));
}

TEST_F(MoveOffer, AWritableSystemFolderIsPreferred)
{
    answer = true;
    const QString system = m_dir.filePath(QStringLiteral("opt"));
    // The folder has to exist and be writable to be chosen; compare noSystemFolder(), where the
    // home folder is used.
    QDir().mkpath(system);
    EXPECT_EQ(offer(system), system + QStringLiteral("/pelorin-helper"));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Move pelorin-helper to ") + system + QLatin1Char('?')});
}

TEST_F(MoveOffer, ReplacesWhatStandsAtTheTargetAndRemovesALinkAsALink)
{
    answer = true;
    const QString applications = home + QStringLiteral("/Applications");
    // Stands outside the target and holds one file, to show whether clearing the target reaches
    // through a link.
    const QString sentinel = m_dir.filePath(QStringLiteral("sentinel"));
    QDir().mkpath(sentinel);
    QFile file(sentinel + QStringLiteral("/keep"));
    file.open(QIODevice::WriteOnly);
    file.write("keep");
    file.close();
    QDir().mkpath(applications);
    // The target name is taken by a link to a folder with content. Removing it recursively through
    // the link would delete "keep", and copying into it would add the bundle's files there.
    QFile::link(sentinel, applications + QStringLiteral("/pelorin-helper"));

    EXPECT_EQ(offer(noSystemFolder()), applications + QStringLiteral("/pelorin-helper"));
    EXPECT_FALSE(QFileInfo(applications + QStringLiteral("/pelorin-helper")).isSymLink());
    EXPECT_EQ(readAll(sentinel + QStringLiteral("/keep")), QStringLiteral("keep"));
    // Rules out both effects: the file is still there and nothing has been added beside it.
    EXPECT_EQ(QDir(sentinel).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("keep")});

    // An older copy there is replaced as a whole.
    QFile stale(applications + QStringLiteral("/pelorin-helper/stale"));
    stale.open(QIODevice::WriteOnly);
    stale.close();
    store.remove(InstallLocation::declinedKey());
    // The running copy still lies in Downloads, so the same move is offered and made a second
    // time, now onto a real folder.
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
    // Fatal on a mismatch, because the next lines read the first element.
    ASSERT_EQ(failures.size(), 1);
    // The reason between the two fixed ends comes from the failed operation, so its wording is not
    // compared.
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("pelorin-helper could not be moved|")));
    EXPECT_TRUE(failures[0].endsWith(QStringLiteral("\nMove it to ~/Applications in the file manager instead.")));
    EXPECT_TRUE(relaunched.isEmpty());
    // A failure is not a refusal: the question may come again at a later offer.
    EXPECT_FALSE(store.boolean(InstallLocation::declinedKey()));
}

TEST_F(MoveOffer, TheDialogRunsNoEventLoopOfItsOwnAndItsAnswerIsActedOn)
{
    // Just the question is real here; the relaunch hook still records, so no second process is
    // started.
    hooks.ask = InstallLocation::systemHooks().ask;
    // Started without runTask() so that it stays pending while the test goes on. A dialog with an
    // event loop of its own would keep this call from returning until someone answered.
    QCoro::Task<std::optional<QString>> offering =
        InstallLocation::offerMoveIfNeeded(store, bundle, home, hooks, noSystemFolder());
    // The call has returned with the question on screen.
    QMessageBox* box = shownDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Move pelorin-helper to ~/Applications?"));
    // The task waits for the answer, which rules out that it finished early with a default one.
    EXPECT_FALSE(offering.isReady());

    // Meanwhile the app's own event loop goes on: a timer fires and a request is answered.
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    ASSERT_TRUE(waitUntil([&] { return fired; }));
    ScriptedServer server;
    server.route("GET", "/ping", ScriptedResponse::text("pong"));
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(server.url(QStringLiteral("/ping"))));
    // The reply needs repeated turns of the event loop for the connection, the request and the
    // answer, which asks more of it than the single timer above.
    ASSERT_TRUE(waitUntil([reply] { return reply->isFinished(); }));
    EXPECT_EQ(reply->readAll(), QByteArray("pong"));
    reply->deleteLater();
    // Neither the timer nor the network traffic may have closed the question or been taken for an
    // answer.
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(relaunched.isEmpty());

    // The answer, when it comes, is acted on.
    for (QAbstractButton* button : box->buttons()) {
        // Finds the button by the accept text of the offer, so a change to that text must be made
        // here as well, or no button is clicked and the task stays pending.
        if (button->text() == QStringLiteral("Move and Reopen")) {
            button->click();
        }
    }
    const QString target = home + QStringLiteral("/Applications/pelorin-helper");
    // The task is handed over by move, as it cannot be copied, and is then run to its end: the
    // click alone does not mean that the copy is finished.
    EXPECT_EQ(runTask(std::move(offering)), target);
    EXPECT_EQ(relaunched, QStringList{target});
    EXPECT_TRUE(AppBundle::looksLikeApp(target));
}

TEST_F(MoveOffer, ClosingTheDialogCountsAsNotNow)
{
    hooks.ask = InstallLocation::systemHooks().ask;
    QCoro::Task<std::optional<QString>> offering =
        InstallLocation::offerMoveIfNeeded(store, bundle, home, hooks, noSystemFolder());
    QMessageBox* box = shownDialog();
    ASSERT_NE(box, nullptr);
    // No button is pressed, yet the task has to end; if closing gave no answer, it would wait
    // forever.
    box->close();
    EXPECT_EQ(runTask(std::move(offering)), std::nullopt);
    // Stored just like a pressed "Not Now", so the question does not return at the next offer.
    EXPECT_TRUE(store.boolean(InstallLocation::declinedKey()));
    EXPECT_TRUE(relaunched.isEmpty());
}

// Paths reached through links. The running copy's path comes resolved (the kernel names the
// executable by its real path) while the home folder and /opt come as written.
TEST(InstallLocationLinks, ACopyInPlaceThroughALinkIsNeitherOfferedTheMoveNorRemoved)
{
    struct Case
    {
        const char* name;
        // Links to make, from path to target, both relative to the root.
        QList<std::pair<QString, QString>> links;
        QString bundle; // the resolved path of the running copy
        QString home;
        QString system;
    };
    // In the first case the copy is real-home/Applications/pelorin-helper while its place is
    // computed as home/Applications/pelorin-helper. The texts differ but the folder is one and the
    // same, so both sides must be resolved before they are compared. Otherwise the copy would be
    // offered a move onto itself. "no-opt" is never created, which leaves the home folder as the
    // sole candidate in those cases.
    const QList<Case> cases = {
        {"linked home",
         {{QStringLiteral("home"), QStringLiteral("real-home")}},
         QStringLiteral("real-home/Applications/pelorin-helper"),
         QStringLiteral("home"),
         QStringLiteral("no-opt")},
        {"linked home Applications",
         {{QStringLiteral("home/Applications"), QStringLiteral("elsewhere/apps")}},
         QStringLiteral("elsewhere/apps/pelorin-helper"),
         QStringLiteral("home"),
         QStringLiteral("no-opt")},
        {"linked opt",
         {{QStringLiteral("opt"), QStringLiteral("var/opt")}},
         QStringLiteral("var/opt/pelorin-helper"),
         QStringLiteral("home"),
         QStringLiteral("opt")},
    };
    for (const Case& c : cases) {
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString bundle = root.filePath(c.bundle);
        // Comes before the links because it creates the folders they lead to, such as real-home or
        // var/opt.
        writeBundle(bundle, appID, QStringLiteral("1.0"), QStringLiteral("x"));
        for (const auto& [path, target] : c.links) {
            // A link needs its parent folder: for home/Applications this makes home itself.
            QDir().mkpath(QFileInfo(root.filePath(path)).absolutePath());
            ASSERT_TRUE(QFile::link(root.filePath(target), root.filePath(path))) << c.name;
        }
        // Must follow the links. In the "linked home" case the name already leads to a folder and
        // nothing is made; done earlier, it would create a real folder where the link has to go.
        QDir().mkpath(root.filePath(QStringLiteral("home")));
        MemorySettingsStore store;
        QStringList asked;
        QStringList failures;
        InstallLocation::Hooks hooks;
        hooks.ask = [&asked](const InstallLocation::Offer& offer) {
            asked.append(offer.message);
            // Says yes, so that a question asked by mistake would go on to a real move and show up
            // in the checks on failures and on the bundle.
            return answered(true);
        };
        hooks.reportFailure = [&failures](const QString& message, const QString&) { failures.append(message); };
        hooks.relaunch = [](const QString&) {};
        EXPECT_FALSE(InstallLocation::shouldOfferMove(bundle, false, root.filePath(c.home), root.filePath(c.system)))
            << c.name;
        // Runs the whole offer as well as the decision above, so the two cannot disagree
        // unnoticed.
        EXPECT_EQ(runTask(InstallLocation::offerMoveIfNeeded(store, bundle, root.filePath(c.home), hooks,
                                                             root.filePath(c.system))),
                  std::nullopt)
            << c.name;
        EXPECT_EQ(asked, QStringList()) << c.name;
        EXPECT_EQ(failures, QStringList()) << c.name;
        EXPECT_TRUE(AppBundle::looksLikeApp(bundle)) << c.name;
    }
}

TEST(InstallLocationLinks, TheMoveNeverRemovesATargetThatLeadsToTheCopyItself)
{
    struct Case
    {
        const char* name;
        QString targetFolder;
        // A link made at the target folder's "pelorin-helper", to this path under the root.
        QString targetLink;
    };
    // In the first case linked-downloads/pelorin-helper resolves to the running copy at
    // home/Downloads/pelorin-helper. In the second the target itself is a link to it. In the third
    // the target leads to home, a folder above the copy. Clearing what any of these leads to would
    // delete the source of the move.
    const Case cases[] = {
        {"target folder is a link to the copy's folder", QStringLiteral("linked-downloads"), {}},
        {"target is a link to the copy", QStringLiteral("home/Applications"),
         QStringLiteral("home/Downloads/pelorin-helper")},
        {"target is a link to a folder that holds the copy", QStringLiteral("home/Applications"),
         QStringLiteral("home")},
    };
    for (const Case& c : cases) {
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString bundle = root.filePath(QStringLiteral("home/Downloads/pelorin-helper"));
        writeBundle(bundle, appID, QStringLiteral("1.0"), QStringLiteral("x"));
        // Made in every case, though just the first one uses it as its target folder.
        QFile::link(root.filePath(QStringLiteral("home/Downloads")), root.filePath(QStringLiteral("linked-downloads")));
        const QString folder = root.filePath(c.targetFolder);
        // Does nothing in the first case, where the link already leads to an existing folder.
        QDir().mkpath(folder);
        if (!c.targetLink.isEmpty()) {
            ASSERT_TRUE(QFile::link(root.filePath(c.targetLink), folder + QStringLiteral("/pelorin-helper"))) << c.name;
        }
        // Calls the move directly, without question or hooks, so the error reaches the test as an
        // exception instead of a failure report.
        EXPECT_THROW(InstallLocation::move(bundle, folder), FileSystemError) << c.name;
        EXPECT_TRUE(AppBundle::looksLikeApp(bundle)) << c.name;
        // exists() follows links, so this also shows that the target still leads somewhere.
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/pelorin-helper"))) << c.name;
        // Nothing was staged beside it either.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("pelorin-helper")})
            << c.name;
    }
}

TEST_F(MoveOffer, ATargetThatIsALinkToTheCopyIsReportedAndKept)
{
    answer = true;
    const QString applications = home + QStringLiteral("/Applications");
    QDir().mkpath(applications);
    ASSERT_TRUE(QFile::link(bundle, applications + QStringLiteral("/pelorin-helper")));
    EXPECT_EQ(offer(noSystemFolder()), std::nullopt);
    // Within the offer the error ends as a single report to the user and does not leave the task
    // as an exception.
    EXPECT_EQ(failures.size(), 1);
    EXPECT_TRUE(relaunched.isEmpty());
    EXPECT_TRUE(QFileInfo(applications + QStringLiteral("/pelorin-helper")).isSymLink());
    EXPECT_TRUE(AppBundle::looksLikeApp(bundle));
    EXPECT_FALSE(store.boolean(InstallLocation::declinedKey()));
}

TEST_F(MoveOffer, ACopyAtTheTargetStaysUntilTheNewOneIsComplete)
{
    answer = true;
    const QString target = home + QStringLiteral("/Applications/pelorin-helper");
    // Version 0.9 against the running copy's 1.0 tells afterwards which of the two stands at the
    // target.
    writeBundle(target, appID, QStringLiteral("0.9"), QStringLiteral("x"));
    // A fifo in the running copy makes the copy fail part-way.
    ASSERT_EQ(::mkfifo(QFile::encodeName(bundle + QStringLiteral("/share/pipe")).constData(), 0600), 0);
    EXPECT_EQ(offer(noSystemFolder()), std::nullopt);
    EXPECT_EQ(failures.size(), 1);
    // Fatal when the info cannot be read, because the next line dereferences it.
    ASSERT_TRUE(AppBundle::readInfo(target));
    EXPECT_EQ(AppBundle::readInfo(target)->version, QStringLiteral("0.9"));
    // The incomplete copy is gone too: the old one is the sole entry, hidden names included. A new
    // copy therefore has to be finished under another name before the old one gives way.
    EXPECT_EQ(
        QDir(home + QStringLiteral("/Applications")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("pelorin-helper")});
}

TEST_F(MoveOffer, TheApplicationsFolderItMakesIsPrivateWhateverTheUmask)
{
    // With a umask of 0 no permission bits are masked out, so a folder created with the usual 0777
    // would keep them all. The 0700 expected below must then come from the code that makes the
    // folder.
    const ScopedUmask open(0);
    answer = true;
    const QString target = home + QStringLiteral("/Applications/pelorin-helper");
    EXPECT_EQ(offer(noSystemFolder()), target);
    EXPECT_EQ(modeOf(home + QStringLiteral("/Applications")), 0700u);
    // The copy keeps the bundle's own modes.
    EXPECT_EQ(modeOf(target), modeOf(bundle));
    EXPECT_EQ(modeOf(target + QStringLiteral("/bin/pelorin-helper")), 0755u);
}
