/*
 * Drives an UpdateController and the AppModel it reports to through whole update checks and
 * installations, against a scripted HTTP server and a hand-moved clock. A check reads the release
 * manifest from the server, and its outcome shows up as the model's status, its offered release
 * and the controller's time of the last check. An installation starts from the offer an earlier
 * check left, so the tests run a check first. The fixture owns the server, clock, stores and
 * recorders that model and controller share. Tests that need an installable copy replace the
 * controller with one built for a bundle in a temporary folder.
 */
#include "UpdateFixtures.h"
#include "app/AppModel.h"
#include "client/ClientIdentity.h"
#include "platform/MemorySettingsStore.h"
#include "platform/WakeMonitor.h"
#include "popover/PopoverUpdate.h"
#include "popover/SettingsMenu.h"
#include "support/AsyncTest.h"
#include "support/CapturingLog.h"
#include "support/FakeTokenStore.h"
#include "support/RecordingURLOpener.h"
#include "support/ScriptedServer.h"
#include "support/VirtualTime.h"
#include "update/ReleaseSignature.h"
#include "update/UpdateController.h"
#include "update/UpdateFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;

namespace {

// The path starts at the server's root although the fixture's base URL ends in "/team": the
// manifest is looked up by host, and the base URL's own path plays no part.
const QByteArray manifestPath = "/downloads/Pelorin-Helper-Linux.json";
const QString appID = QStringLiteral("app.pelorin.helper");
const QString arch = QStringLiteral("x86_64");

// Builds the manifest the server hands out. With the defaults the zip entry carries the digest of
// no bytes and has no signature, which is enough for tests that only check and never unpack
// anything.
QByteArray manifestJson(const QString& version, const QByteArray& zip = {}, const TestKeyPair* keys = nullptr,
                        bool withDmg = false)
{
    QJsonObject zipEntry{{QStringLiteral("file"), QStringLiteral("Pelorin-Helper-") + version + QStringLiteral(".zip")},
                         {QStringLiteral("sha256"), sha256Hex(zip)}};
    // Without a key pair both fields are absent rather than empty. With one, the signature covers
    // the raw zip bytes and the signer is the fingerprint of the matching public key.
    if (keys) {
        zipEntry.insert(QStringLiteral("signature"), QString::fromLatin1(keys->sign(zip).toBase64()));
        zipEntry.insert(QStringLiteral("signer"), ReleaseSignature::fingerprint(keys->publicKey()));
    }
    QJsonObject manifest{
        {QStringLiteral("bundle_id"), appID}, {QStringLiteral("version"), version}, {QStringLiteral("zip"), zipEntry}};
    // The digest "00" fits no file. It does no harm here because the dmg's URL is only handed to
    // the URL opener and the file itself is not fetched.
    if (withDmg) {
        manifest.insert(QStringLiteral("dmg"), QJsonObject{{QStringLiteral("file"), QStringLiteral("Pelorin.dmg")},
                                                           {QStringLiteral("sha256"), QStringLiteral("00")}});
    }
    return QJsonDocument(manifest).toJson(QJsonDocument::Compact);
}

// A model that is never started (no token), pointed at the scripted server, on virtual time.
class AppModelUpdate : public ::testing::Test
{
protected:
    // One VirtualTime serves as both clock and timers, for the model and for the controller, so a
    // single advance() moves the time they read and fires what they scheduled.
    AppModelUpdate()
    {
        AppPreferences preferences;
        // The extra path segment makes the base URL differ from the server's root, so a manifest
        // or download URL built by plain appending would miss the scripted routes.
        preferences.baseURL = server.baseURL().toString() + QStringLiteral("/team");
        AppModel::Environment environment{.settings = settings};
        environment.clock = &time;
        environment.timers = &time;
        environment.tokenStore = &tokens;
        environment.urlOpener = &opener;
        environment.wakeMonitor = &wake;
        model = std::make_unique<AppModel>(preferences, environment);
        update = std::make_unique<UpdateController>(*model, time, time, opener, wake);
    }
    // Held tokens and held answers are let go first, so that tasks still waiting on them can
    // finish while the controller and model exist. The controller goes before the model because it
    // was built on a reference to it, and the last drain runs what their destruction queued.
    ~AppModelUpdate() override
    {
        tokens.release();
        server.releaseAll();
        drainEvents();
        update.reset();
        model.reset();
        drainEvents();
    }

    // Runs one check to its end, so the caller can look at the results directly. It goes past the
    // schedule: no timer has to be due.
    void check() { runTask(update->checkForUpdate(time.now())); }

    // Whether `count` reads of the manifest have been made and the last one has ended.
    bool checksEnded(qsizetype count)
    {
        // The count must match exactly, so a surplus read fails the wait just as a missing one
        // does. The status is tested too because the server sees a request before the controller
        // has dealt with the answer.
        return waitUntil([&] {
            return server.requestsTo("GET", manifestPath).size() == count &&
                   !model->updateStatus().is<UpdateStatus::Checking>();
        });
    }
    // A snapshot that does not wait, used to show that nothing was requested yet.
    qsizetype checks() const { return server.requestsTo("GET", manifestPath).size(); }

    // Installs into a bundle of the running version at `destination`, trusting `trusted`; a request to
    // quit sets `terminated`.
    UpdateController::Environment installerFor(const QString& destination, const TestKeyPair& trusted)
    {
        // The bundle gets the running version, so release 99.0 counts as newer than what is
        // installed.
        writeBundle(destination, appID, ClientIdentity::version(), arch);
        UpdateController::Environment environment;
        environment.install.installLocation = destination;
        environment.install.appID = appID;
        environment.install.arch = arch;
        environment.install.signingKey = trusted.publicKey();
        // No process has an id this large, so the swap need not wait for this test program to
        // exit.
        environment.install.processID = 99'999'999;
        // Only sets a flag, since really quitting would end the test run. The lambda captures the
        // fixture, so a controller holding it must not outlive the fixture.
        environment.terminate = [this] { terminated = true; };
        return environment;
    }

    // Offers release 99.0 with its zip signed by `signer`, and serves the zip.
    void offerRelease(const TestKeyPair& signer)
    {
        // The version in the bundle, the one in the manifest and the one in the zip's file name
        // all have to be 99.0: manifestJson() derives the file name from the version, and the
        // route below must match it.
        const QByteArray zip =
            makeZip(bundleEntries(QStringLiteral("pelorin-helper"), appID, QStringLiteral("99.0"), arch));
        server.route("GET", manifestPath, ScriptedResponse::json(manifestJson(QStringLiteral("99.0"), zip, &signer)));
        server.route("GET", "/downloads/Pelorin-Helper-99.0.zip", ScriptedResponse::text(zip));
    }

    // The server and the helpers are declared ahead of the model and controller, which keep using
    // them. Members are destroyed in reverse order, so the helpers go last.
    ScriptedServer server;
    VirtualTime time;
    MemorySettingsStore settings;
    FakeTokenStore tokens;
    RecordingURLOpener opener;
    WakeMonitor wake;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<UpdateController> update;
    // Set by the terminate callback of installerFor(); the fixture's first controller has no such
    // callback.
    bool terminated = false;
};

} // namespace

TEST(UpdateCheckSchedule, ACheckIsDueWhenNoneBeganOrTheLastBeganSixHoursAgo)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, QTimeZone::utc());
    // With no earlier check there is nothing to measure from, so a check is due at once.
    EXPECT_TRUE(UpdateController::checkDue(std::nullopt, now));
    // Six hours are 21,600 seconds. One second short is not due, and exactly 21,600 is, so the
    // limit itself belongs to the due side.
    EXPECT_FALSE(UpdateController::checkDue(now.addSecs(-21599), now));
    EXPECT_TRUE(UpdateController::checkDue(now.addSecs(-21600), now));
    // The clock was set back: the last check lies ahead.
    EXPECT_FALSE(UpdateController::checkDue(now.addSecs(60), now));
}

// The interval runs from the moment a check begins, whoever asked for it and however it ended.
// Each wait is probed one second early and then at the full six hours.
TEST_F(AppModelUpdate, StartingTheModelChecksAtOnceThenSixHoursAfterTheLastCheckBegan)
{
    // Signed out, as this model is: the check needs no account.
    server.route("GET", manifestPath, ScriptedResponse::json(manifestJson(QStringLiteral("99.0"))));
    const QDateTime started = time.now();
    model->start();
    model->start();
    // The model was started twice, yet exactly one read is expected: a repeated start must not add
    // a second check.
    ASSERT_TRUE(checksEnded(1));
    // Virtual time moves only when a test moves it, so the recorded beginning can be compared
    // exactly.
    EXPECT_EQ(update->lastUpdateCheck(), started);

    // A check that fails waits as long as one that worked.
    server.route("GET", manifestPath, ScriptedResponse::json("{}", 500));
    time.advance(std::chrono::seconds(21599));
    EXPECT_EQ(checks(), 1);
    time.advance(std::chrono::seconds(1));
    ASSERT_TRUE(checksEnded(2));
    EXPECT_TRUE(model->updateStatus().is<UpdateStatus::Failed>());
    time.advance(std::chrono::seconds(21599));
    EXPECT_EQ(checks(), 2);
    time.advance(std::chrono::seconds(1));
    ASSERT_TRUE(checksEnded(3));

    // A check asked for in Settings moves the next one.
    time.advance(std::chrono::hours(1));
    // Asked one hour after the third check. On the old schedule the next check would fall five
    // hours from here; counted from this one it falls after six.
    update->checkNow();
    ASSERT_TRUE(checksEnded(4));
    const QDateTime asked = time.now();
    time.advance(std::chrono::hours(5));
    // Six hours have now passed since the third check but only five since the one asked for, so a
    // schedule that had not moved would show a fifth read here.
    EXPECT_EQ(checks(), 4);
    time.advance(std::chrono::hours(1));
    ASSERT_TRUE(checksEnded(5));
    EXPECT_EQ(update->lastUpdateCheck(), asked.addSecs(21600));
}

// Covers the two ways the regular schedule is missed: a check that had no usable address to read
// from, and a timer that could not run during sleep.
TEST_F(AppModelUpdate, ACheckThatCannotBeginIsTriedAMinuteLaterAndAWakeCatchesUp)
{
    server.route("GET", manifestPath, ScriptedResponse::json(manifestJson(QStringLiteral("99.0"))));
    AppPreferences preferences = model->preferences();
    const QString usable = preferences.baseURL;
    preferences.baseURL = QStringLiteral("http://pelorin.example");
    model->setPreferences(preferences);
    model->start();
    drainEvents();
    // A check that could not begin leaves no time behind. If it did, the next attempt would be six
    // hours away instead of one minute.
    EXPECT_EQ(update->lastUpdateCheck(), std::nullopt);
    preferences.baseURL = usable;
    model->setPreferences(preferences);
    // Repairing the address does not itself start a check. The retry stays at 60 seconds after the
    // failed attempt, so 59 seconds bring nothing and one more brings the read.
    time.advance(std::chrono::seconds(59));
    EXPECT_EQ(checks(), 0);
    time.advance(std::chrono::seconds(1));
    ASSERT_TRUE(checksEnded(1));
    const QDateTime first = time.now();

    // Asleep for seven hours, when no timer runs: the wake finds the check overdue.
    time.setNow(first.addSecs(7 * 3600));
    wake.announceWake();
    ASSERT_TRUE(checksEnded(2));
    // The late check counts from the wake, not from the hour it was missed, so the next one is due
    // at 13 hours after the first.
    EXPECT_EQ(update->lastUpdateCheck(), first.addSecs(7 * 3600));

    // A wake before the next check is due checks nothing and keeps the schedule.
    time.setNow(first.addSecs(8 * 3600));
    wake.announceWake();
    drainEvents();
    EXPECT_EQ(checks(), 2);
    // From hour 8 to hour 13, which is six hours after the check at hour 7. Had the early wake
    // restarted the interval, the next check would fall at hour 14 and this wait would fail.
    time.advance(std::chrono::hours(5));
    ASSERT_TRUE(checksEnded(3));
    EXPECT_EQ(update->lastUpdateCheck(), first.addSecs(13 * 3600));
}

// A finished check reports through two separate values: the status says when it ended well, and
// the offer says whether there is something newer.
TEST_F(AppModelUpdate, ANewerReleaseIsOfferedAndTheCheckEndsUpToDate)
{
    server.route("GET", manifestPath, ScriptedResponse::json(manifestJson(QStringLiteral("99.0"))));
    const QDateTime started = time.now();
    check();
    ASSERT_TRUE(model->availableUpdate());
    EXPECT_EQ(model->availableUpdate()->version, QStringLiteral("99.0"));
    // Up to date here means the check completed, even though a newer release is on offer. The
    // offer has to be read from availableUpdate().
    EXPECT_EQ(model->updateStatus(), UpdateStatus::upToDate(started));
    EXPECT_EQ(update->lastUpdateCheck(), started);
    const ScriptedRequest request = server.lastRequest();
    // The path lacks the "/team" of the base URL, and the request names the client but sends no
    // account token.
    EXPECT_EQ(request.rawPath, manifestPath);
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_EQ(request.header("User-Agent"), ClientIdentity::userAgent().toUtf8());

    // The same version as the running one: nothing is offered any more.
    server.route("GET", manifestPath, ScriptedResponse::json(manifestJson(ClientIdentity::version())));
    time.advance(std::chrono::minutes(1));
    check();
    EXPECT_EQ(model->availableUpdate(), std::nullopt);
    EXPECT_EQ(model->updateStatus(), UpdateStatus::upToDate(time.now()));
}

// A failed check changes the status and the time of the last check but leaves the offer alone, so
// a passing server error does not take away a release already found.
TEST_F(AppModelUpdate, AFailedCheckKeepsAnEarlierOffer)
{
    server.route("GET", manifestPath, ScriptedResponse::json(manifestJson(QStringLiteral("99.0"))));
    check();
    ASSERT_TRUE(model->availableUpdate());
    const QString unreadable = UpdateFailure(UpdateFailure::Kind::unreadableManifest).message();
    // The first answer fails by its HTTP status. The second arrives with success but its version
    // is a number and the other fields are missing. The user sees the same message for both, and
    // only the log tells them apart.
    const QList<std::pair<ScriptedResponse, QString>> answers{
        {ScriptedResponse::json("{}", 404),
         QStringLiteral("unreadable release information (HTTP 404), host 127.0.0.1")},
        {ScriptedResponse::json("{\"version\":1}"), QStringLiteral("unreadable release information, host 127.0.0.1")},
    };
    for (const auto& [answer, logged] : answers) {
        server.route("GET", manifestPath, answer);
        time.advance(std::chrono::minutes(1));
        // Created anew in each round, so the list compared below holds the messages of this one
        // check only.
        test::CapturingLog updateLog{{QStringLiteral("pelorin.update")}};
        check();
        EXPECT_EQ(model->updateStatus(), UpdateStatus::failed(unreadable));
        EXPECT_EQ(updateLog.messages(), (QStringList{QStringLiteral("checking for an update"),
                                                     QStringLiteral("update check failed: ") + logged}));
        EXPECT_EQ(update->lastUpdateCheck(), time.now());
        ASSERT_TRUE(model->availableUpdate());
        EXPECT_EQ(model->availableUpdate()->version, QStringLiteral("99.0"));
    }
}

// Repeated identical failures stay out of the log. Of the six answers, the first 500 and the first
// 404 are logged, their repeats are not, and the last 404 is logged again because the 200 before
// it ended the run of failures.
TEST_F(AppModelUpdate, AFailedCheckIsLoggedOncePerNewFailure)
{
    CapturingLog updateLog{{QStringLiteral("pelorin.update")}};
    // Again only after another failure or a check that worked.
    for (const int status : {500, 500, 404, 404, 200, 404}) {
        server.route("GET", manifestPath,
                     status == 200 ? ScriptedResponse::json(manifestJson(QStringLiteral("99.0")))
                                   : ScriptedResponse::json(R"({"message": "upstream said no"})", status));
        time.advance(std::chrono::minutes(1));
        check();
    }
    const QString failed = QStringLiteral("update check failed: unreadable release information (HTTP %1), host ") +
                           server.baseURL().host();
    // The filter drops the line that announces each check, leaving only the three failures.
    EXPECT_EQ(updateLog.messages().filter(QStringLiteral("failed")),
              (QStringList{failed.arg(500), failed.arg(404), failed.arg(404)}));
}

// Each case gets one step further through the installation than the one before: download,
// checksum, signature, unpacking, then the check of the app inside. The name in the log therefore
// shows where it stopped.
TEST_F(AppModelUpdate, EachFailedInstallationStepIsLoggedByItsNameOncePerNewFailure)
{
    QTemporaryDir home;
    const TestKeyPair keys;
    const TestKeyPair stranger;
    update = std::make_unique<UpdateController>(*model, time, time, opener, wake,
                                                installerFor(home.filePath(QStringLiteral("pelorin-helper")), keys));
    const QByteArray good =
        makeZip(bundleEntries(QStringLiteral("pelorin-helper"), appID, QStringLiteral("99.0"), arch));
    const QByteArray otherApp = makeZip(
        bundleEntries(QStringLiteral("pelorin-helper"), QStringLiteral("app.other"), QStringLiteral("99.0"), arch));
    const QByteArray notAZip("not a zip");
    struct Case
    {
        // What the manifest describes and signs, what is served, and who signed it.
        QByteArray described;
        // Without a value the download is answered with a 404.
        std::optional<QByteArray> served;
        const TestKeyPair* signer;
        QString logged;
    };
    // The second case repeats the first failure and expects no log line, although a check
    // succeeded in between: a good check does not reset what is remembered about installation
    // failures. In the later cases everything ahead of the failing step is valid. The text that is
    // no zip, for example, has a correct digest and a good signature, so it is refused only when
    // it is opened.
    const QList<Case> cases{
        {good, std::nullopt, &keys, QStringLiteral("update download failed: download failed (HTTP 404)")},
        {good, std::nullopt, &keys, QString()},
        {good, otherApp, &keys, QStringLiteral("update checksum failed: checksum mismatch")},
        {good, good, &stranger,
         QStringLiteral("update signature check failed: archive refused (it is signed by someone else)")},
        {notAZip, notAZip, &keys,
         QStringLiteral("update unpacking failed: archive refused (the archive could not be opened)")},
        {otherApp, otherApp, &keys, QStringLiteral("update app check failed: archive refused (it is a different app)")},
    };
    QStringList expected;
    CapturingLog updateLog{{QStringLiteral("pelorin.update")}};
    for (const Case& c : cases) {
        server.route("GET", manifestPath,
                     ScriptedResponse::json(manifestJson(QStringLiteral("99.0"), c.described, c.signer)));
        server.route("GET", "/downloads/Pelorin-Helper-99.0.zip",
                     c.served ? ScriptedResponse::text(*c.served)
                              : ScriptedResponse::json(R"({"message": "upstream said no"})", 404));
        // The check must run again in every round, because the installation takes digest,
        // signature and signer from the offer it leaves.
        check();
        runTask(update->installUpdate());
        EXPECT_TRUE(model->updateStatus().is<UpdateStatus::Failed>()) << c.logged.toStdString();
        if (!c.logged.isEmpty()) {
            expected << c.logged + QStringLiteral(", host ") + server.baseURL().host();
        }
    }
    // The app is asked to quit only after an installation has succeeded, so none of these cases
    // may set the flag.
    EXPECT_FALSE(terminated);
    EXPECT_EQ(updateLog.messages().filter(QStringLiteral("failed")), expected);
}

// An unusable address counts as no check at all: the status stays idle rather than failed, no time
// is recorded and nothing is sent.
TEST_F(AppModelUpdate, NoUsableBaseURLChecksNothing)
{
    AppPreferences preferences = model->preferences();
    preferences.baseURL = QStringLiteral("http://pelorin.example");
    model->setPreferences(preferences);
    check();
    EXPECT_EQ(model->updateStatus(), UpdateStatus::idle());
    EXPECT_EQ(update->lastUpdateCheck(), std::nullopt);
    EXPECT_EQ(server.requestCount(), 0);
}

// The model's status is the lock between checking and installing, so the test sets it by hand. It
// is looked at before a check begins and again after its answer has arrived.
TEST_F(AppModelUpdate, InstallingBlocksChecksAndOutlivesOneThatWasReading)
{
    server.route("GET", manifestPath, ScriptedResponse::json(manifestJson(QStringLiteral("99.0"))));
    model->setUpdateStatus(UpdateStatus::installing());
    check();
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(update->lastUpdateCheck(), std::nullopt);
    EXPECT_EQ(model->updateStatus(), UpdateStatus::installing());

    // A check that was reading when an installation began writes nothing when it ends.
    model->setUpdateStatus(UpdateStatus::idle());
    server.hold("GET", manifestPath);
    // The task runs up to its first wait as soon as it is called. With the answer held back, the
    // check stays in the middle of its read while the status changes underneath it.
    QCoro::Task<void> reading = update->checkForUpdate(time.now());
    ASSERT_TRUE(server.waitForRequests(1));
    model->setUpdateStatus(UpdateStatus::installing());
    server.release("GET", manifestPath);
    runTask(std::move(reading));
    EXPECT_EQ(model->updateStatus(), UpdateStatus::installing());
    // The manifest did name a newer release, but the late check must not record it while the
    // installation is running.
    EXPECT_EQ(model->availableUpdate(), std::nullopt);
}

// When the copy cannot replace itself, installUpdate() opens the release's download instead,
// preferring the dmg and falling back to the zip when the manifest names no dmg.
TEST_F(AppModelUpdate, ACopyThatCannotInstallOffersTheDownload)
{
    // This test program is no bundle, and a test build trusts no key: the popover offers only the
    // download.
    EXPECT_FALSE(update->canInstall());
    EXPECT_EQ(SettingsMenu::updateTitle(PopoverUpdate{QStringLiteral("99.0"), update->canInstall(), false}),
              QStringLiteral("Download Version 99.0…"));
    server.route("GET", manifestPath,
                 ScriptedResponse::json(manifestJson(QStringLiteral("99.0"), {}, nullptr, /*withDmg=*/true)));
    check();
    runTask(update->installUpdate());
    EXPECT_EQ(opener.opened, QList<QUrl>{server.url(QStringLiteral("/downloads/Pelorin.dmg"))});
    // Handing over the URL is no installation, so the status neither turns to installing nor to
    // failed.
    EXPECT_TRUE(model->updateStatus().is<UpdateStatus::UpToDate>());

    server.route("GET", manifestPath, ScriptedResponse::json(manifestJson(QStringLiteral("99.1"))));
    check();
    runTask(update->installUpdate());
    EXPECT_EQ(opener.opened.last(), server.url(QStringLiteral("/downloads/Pelorin-Helper-99.1.zip")));

    // A bundle in a writable place but with no trusted key cannot install either.
    UpdateController::Environment keyless;
    keyless.install.installLocation = QDir::homePath() + QStringLiteral("/Applications/pelorin-helper");
    keyless.install.signingKey.reset();
    update = std::make_unique<UpdateController>(*model, time, time, opener, wake, keyless);
    EXPECT_FALSE(update->canInstall());
}

// Goes through the UpdateFeature interface, whose checkNow() and install() return nothing to wait
// for. The results are therefore polled with waitUntil().
TEST_F(AppModelUpdate, ThePlugChecksAtTheClocksTimeAndOpensTheDownloadOfTheOffer)
{
    UpdateFeature& plug = *update;
    server.route("GET", manifestPath,
                 ScriptedResponse::json(manifestJson(QStringLiteral("99.0"), {}, nullptr, /*withDmg=*/true)));
    time.advance(std::chrono::minutes(5));
    plug.checkNow();
    // The clock stands still during the wait, so equality with the present time shows that the
    // check took its time from the virtual clock, five minutes after the start.
    ASSERT_TRUE(waitUntil([&] { return model->updateStatus() == UpdateStatus::upToDate(time.now()); }));
    ASSERT_TRUE(model->availableUpdate());
    EXPECT_FALSE(plug.canInstall());
    plug.install();
    ASSERT_TRUE(waitUntil([&] { return !opener.opened.isEmpty(); }));
    EXPECT_EQ(opener.opened, QList<QUrl>{server.url(QStringLiteral("/downloads/Pelorin.dmg"))});
}

TEST_F(AppModelUpdate, InstallsASignedReleaseEndToEnd)
{
    QTemporaryDir home;
    // Blanks and quotes in the path would break the swap if it were passed to a shell without
    // proper quoting.
    const QString apps = home.filePath(QStringLiteral("Apps with \"quotes\""));
    const QString destination = apps + QStringLiteral("/pelorin-helper");
    const TestKeyPair keys;
    UpdateController::Environment environment = installerFor(destination, keys);
    environment.install.swapWait = std::chrono::milliseconds(300);
    update = std::make_unique<UpdateController>(*model, time, time, opener, wake, environment);
    ASSERT_TRUE(update->canInstall());

    offerRelease(keys);
    check();
    ASSERT_TRUE(model->availableUpdate());

    QCoro::Task<void> installing = update->installUpdate();
    // Already true before any event is processed, because the task sets the status ahead of its
    // first wait. That is what turns the second request away.
    EXPECT_EQ(model->updateStatus(), UpdateStatus::installing());
    // A second request while installing does nothing.
    runTask(update->installUpdate());
    runTask(std::move(installing));
    EXPECT_TRUE(terminated);
    // One download for two requests: the second one stopped before it reached the network.
    EXPECT_EQ(server.requestsTo("GET", "/downloads/Pelorin-Helper-99.0.zip").size(), 1);

    // The swap goes on after the task has ended. The file appears once the new copy has run, so
    // from then on the bundle at the destination can be read as the new one.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(apps + QStringLiteral("/started")); }));
    QFile info(destination + QStringLiteral("/pelorin-bundle.json"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_TRUE(info.readAll().contains("99.0"));
}

// The zip matches its digest but is signed by a key the installed copy does not trust. The status
// tells the reason, the app is not asked to quit, and the offer stays so that the installation can
// be tried again.
TEST_F(AppModelUpdate, AFailedInstallationKeepsTheOffer)
{
    QTemporaryDir home;
    const QString destination = home.filePath(QStringLiteral("pelorin-helper"));
    const TestKeyPair keys;
    const TestKeyPair stranger;
    update = std::make_unique<UpdateController>(*model, time, time, opener, wake, installerFor(destination, keys));

    offerRelease(stranger);
    check();
    runTask(update->installUpdate());
    EXPECT_FALSE(terminated);
    EXPECT_EQ(model->updateStatus(),
              UpdateStatus::failed(UpdateFailure::archive(UpdateFailure::otherSigner()).message()));
    EXPECT_TRUE(model->availableUpdate());
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("pelorin-helper")});
}
