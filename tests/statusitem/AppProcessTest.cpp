// The built app as a user starts it: against the stand-in service, on the test session's bus and
// X display, with the fake watcher as its panel.
#include "platform/linux/DBusMenuEvent.h"
#include "platform/linux/DBusMenuExporter.h"
#include "platform/linux/DBusMenuLayoutItem.h"
#include "platform/linux/KeychainStore.h"
#include "platform/linux/StatusNotifierItem.h"
#include "platform/linux/StatusNotifierToolTip.h"
#include "support/AsyncTest.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/ShownWindows.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

using namespace pelorin;
using pelorin::test::FakeStatusNotifierWatcher;
using pelorin::test::shownWindows;
using pelorin::test::waitUntil;

namespace {

// Start-up under the sanitizers on a busy machine can take a while; these are limits, not waits.
constexpr int startLimit = 90'000;

QString buildPath(const QString& relative)
{
    // The test program sits in <build>/tests; the app and the stand-in beside it.
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absoluteFilePath(relative);
}

// A figure of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); -1 when unreadable.
qint64 statusKilobytes(qint64 pid, const QByteArray& field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// Starts a new peak: VmHWM reads the resident memory as it is now and the highest from here on.
bool restartPeak(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

// What a misbehaving host might send all at once: property reads of the item's pixmaps, whole
// property sets, a huge event group and a huge property query of the menu. Waits (until `deadline`)
// for every answer; false when one is missing or an error. Answers are let go as they come: the bus
// library stops reading once the answers it holds pass its limit (about 64 MB).
bool floodItem(QDBusConnection& connection, const QString& item, const QDeadlineTimer& deadline)
{
    int sent = 0;
    int answered = 0;
    int failed = 0;
    QString firstError;
    const auto send = [&](const QString& path, const QString& interface, const QString& method,
                          const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(item, path, interface, method);
        call.setArguments(arguments);
        auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call, 120'000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [&](QDBusPendingCallWatcher* done) {
            ++answered;
            if (done->isError() && failed++ == 0) {
                firstError = done->error().name() + QStringLiteral(": ") + done->error().message();
            }
            done->deleteLater();
        });
        ++sent;
    };
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    const QString itemPath = QStringLiteral("/StatusNotifierItem");
    const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
    // Some 57 MB of answers, far more than the app may hold at once; and few enough calls that those
    // read but not yet answered (about 1.5 KB each, more under the sanitizers) stay well within the
    // test's bound however the app's threads are scheduled.
    for (int i = 0; i < 1'500; ++i) {
        send(itemPath, properties, QStringLiteral("Get"), {itemInterface, QStringLiteral("IconPixmap")});
    }
    for (int i = 0; i < 1'500; ++i) {
        send(itemPath, properties, QStringLiteral("GetAll"), {itemInterface});
    }
    // Events on items that exist but do nothing when hovered, and on ids that do not exist.
    QList<DBusMenuEvent> events;
    for (int i = 0; i < 50'000; ++i) {
        events.append({i % 10, QStringLiteral("hovered"), QDBusVariant(0), 0});
    }
    const QString menuPath = QString::fromLatin1(DBusMenuExporter::path);
    const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
    send(menuPath, menuInterface, QStringLiteral("EventGroup"), {QVariant::fromValue(events)});
    QList<int> ids;
    for (int i = 0; i < 100'000; ++i) {
        ids.append(i);
    }
    send(menuPath, menuInterface, QStringLiteral("GetGroupProperties"),
         {QVariant::fromValue(ids), QVariant::fromValue(QStringList())});
    const bool all = waitUntil([&] { return answered == sent; }, static_cast<int>(deadline.remainingTime()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!all || failed > 0) {
        std::printf("%d of %d calls answered, %d with an error, the first: %s\n", answered, sent, failed,
                    qPrintable(firstError));
    }
    return all && failed == 0;
}

class AppProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no session bus (run through scripts/test)";
        }
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QFile::exists(buildPath(QStringLiteral("src/pelorin-helper"))));
        ASSERT_TRUE(QFile::exists(buildPath(QStringLiteral("tools/devserver/pelorin-devserver"))));
        StatusNotifierItem::registerTypes();

        environment = QProcessEnvironment::systemEnvironment();
        // The app's own settings file, apart from every other test's.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        const QString display = qEnvironmentVariable("PELORIN_TEST_X11_DISPLAY");
        if (!display.isEmpty()) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            environment.insert(QStringLiteral("DISPLAY"), display);
        } else {
            ASSERT_FALSE(qEnvironmentVariableIsSet("PELORIN_TEST_EXPECT_X11")) << "the session promised an X display";
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        // Leak detection stays on (the session's options): a leak at exit fails the app's exit status.
        // Each case starts signed out: the app's keyring item is shared by the whole test session.
        try {
            test::runTask(KeychainStore{}.deleteToken());
        } catch (const std::exception&) {
            // No keyring: the app then runs signed out as well.
        }
        ASSERT_TRUE(watcher.start());
    }

    void TearDown() override
    {
        for (QProcess* process : {&app, &second, &devserver}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!waitUntil([&] { return process->state() == QProcess::NotRunning; }, 20'000)) {
                    process->kill();
                    process->waitForFinished(5'000);
                }
            }
        }
    }

    // Starts the stand-in, which stores its token and address for this build's app.
    void startStandIn()
    {
        const QString addressFile = home.filePath(QStringLiteral("address"));
        devserver.setProcessEnvironment(environment);
        devserver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        devserver.start(
            buildPath(QStringLiteral("tools/devserver/pelorin-devserver")),
            {QStringLiteral("--seed"), QStringLiteral("--quiet"), QStringLiteral("--address-file"), addressFile});
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(addressFile) || devserver.state() == QProcess::NotRunning; },
                              startLimit));
        ASSERT_EQ(devserver.state(), QProcess::Running) << "the stand-in ended";
    }

    void startApp(QProcess& process)
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(appPath, {});
        ASSERT_TRUE(process.waitForStarted(startLimit));
    }

    // The app's item once it registered with the watcher.
    QString waitForItem()
    {
        if (!waitUntil([&] { return !watcher.registeredItems().isEmpty() || app.state() == QProcess::NotRunning; },
                       startLimit)) {
            ADD_FAILURE() << "the app never registered its item";
            return {};
        }
        return watcher.registeredItems().value(0);
    }

    // Whether the item, not configured, came to show the brand mark's "not connected" label.
    bool waitUntilNotConnected(const QString& item)
    {
        return waitUntil(
            [&] {
                return watcher.itemProperty(item, QStringLiteral("IconAccessibleDesc")).toString() ==
                       QStringLiteral("Pelorin, not connected");
            },
            startLimit);
    }

    bool waitForExit(QProcess& process, int limit = startLimit)
    {
        return waitUntil([&] { return process.state() == QProcess::NotRunning; }, limit);
    }

    // Clicks the menu's Quit item, as a user would, and expects a clean exit.
    void quitFromTheMenu(const QString& item)
    {
        const QDBusMessage layout =
            watcher.callItem(item, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                             QStringLiteral("GetLayout"), {0, -1, QStringList()});
        ASSERT_EQ(layout.arguments().size(), 2);
        DBusMenuLayoutItem root;
        layout.arguments().at(1).value<QDBusArgument>() >> root;
        int quitID = -1;
        for (const auto& child : root.children) {
            if (child.properties.value(QStringLiteral("label")).toString() == QStringLiteral("Quit Pelorin")) {
                quitID = child.id;
            }
        }
        ASSERT_NE(quitID, -1);
        watcher.callItem(item, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                         QStringLiteral("Event"),
                         {quitID, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
        ASSERT_TRUE(waitForExit(app));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
    }

    // Waits for the app to show a window on the test display; the empty rectangle when none shows.
    QRect waitForWindow()
    {
        const QString display = environment.value(QStringLiteral("DISPLAY"));
        QList<QRect> shown;
        waitUntil(
            [&] {
                shown = shownWindows(display, app.processId());
                return !shown.isEmpty() || app.state() == QProcess::NotRunning;
            },
            startLimit);
        return shown.value(0);
    }

    QTemporaryDir home;
    QString appPath = buildPath(QStringLiteral("src/pelorin-helper"));
    QProcessEnvironment environment;
    FakeStatusNotifierWatcher watcher;
    QProcess devserver;
    QProcess app;
    QProcess second;
};

} // namespace

TEST_F(AppProcessTest, ShowsTheStandInsFiguresOnItsItem)
{
    startStandIn();
    startApp(app);
    const QString item = waitForItem();
    ASSERT_FALSE(item.isEmpty());

    // Live mode: the visitors online of the stand-in's projects, and its two work items waiting.
    const QRegularExpression figures(QStringLiteral("^Pelorin, (\\d+) visitors? online, 2 waiting for approval$"));
    QString label;
    QString description;
    // The label and the tooltip are two reads: wait until both tell the same figures.
    const auto labelled = [&] {
        const auto match = figures.match(description);
        return match.hasMatch() && QString(label).remove(QLatin1Char(',')) == match.captured(1);
    };
    const bool shown = waitUntil(
        [&] {
            StatusNotifierToolTip toolTip;
            watcher.itemProperty(item, QStringLiteral("ToolTip")).value<QDBusArgument>() >> toolTip;
            description = toolTip.description;
            label = watcher.itemProperty(item, QStringLiteral("XAyatanaLabel")).toString();
            return labelled() || app.state() == QProcess::NotRunning;
        },
        startLimit);
    ASSERT_TRUE(shown) << "label " << label.toStdString() << ", tooltip " << description.toStdString();
    ASSERT_EQ(app.state(), QProcess::Running);
    EXPECT_TRUE(labelled()) << "label " << label.toStdString() << ", tooltip " << description.toStdString();
    EXPECT_GT(figures.match(description).captured(1).toInt(), 0);
    EXPECT_EQ(watcher.itemProperty(item, QStringLiteral("Id")).toString(), QStringLiteral("app.pelorin.helper"));
}

TEST_F(AppProcessTest, QuitFromTheMenuEndsTheAppWithSuccess)
{
    startApp(app);
    const QString item = waitForItem();
    ASSERT_FALSE(item.isEmpty());
    // Not configured: the item still shows, with the brand mark.
    ASSERT_TRUE(waitUntilNotConnected(item));

    ASSERT_NO_FATAL_FAILURE(quitFromTheMenu(item));
}

TEST_F(AppProcessTest, ActivateOpensThePopoverAtTheClick)
{
    if (environment.value(QStringLiteral("QT_QPA_PLATFORM")) != QStringLiteral("xcb")) {
        GTEST_SKIP() << "no X display in this session";
    }
    startApp(app);
    const QString item = waitForItem();
    ASSERT_FALSE(item.isEmpty());
    ASSERT_TRUE(shownWindows(environment.value(QStringLiteral("DISPLAY")), app.processId()).isEmpty());

    const QPoint click(900, 12);
    watcher.callItem(item, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
                     QStringLiteral("Activate"), {click.x(), click.y()});
    // Under the click, in the upper half: its top edge just below the click, the click above it.
    const auto expectUnderTheClick = [&click](const QRect& popover) {
        ASSERT_FALSE(popover.isEmpty()) << "no window showed";
        EXPECT_LE(popover.left(), click.x() + 40);
        EXPECT_GE(popover.right(), click.x() - 40);
        EXPECT_GE(popover.top(), click.y());
        EXPECT_LE(popover.top(), click.y() + 40);
    };
    expectUnderTheClick(waitForWindow());

    // A second activation closes it (and releases its window); a third builds it anew. Its height
    // may differ: the first dashboard can arrive in between.
    const QString display = environment.value(QStringLiteral("DISPLAY"));
    watcher.callItem(item, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
                     QStringLiteral("Activate"), {click.x(), click.y()});
    ASSERT_TRUE(waitUntil([&] { return shownWindows(display, app.processId()).isEmpty(); }, startLimit));
    watcher.callItem(item, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
                     QStringLiteral("Activate"), {click.x(), click.y()});
    expectUnderTheClick(waitForWindow());
}

TEST_F(AppProcessTest, ASecondLaunchEndsWithSuccessAndBringsTheFirstForward)
{
    startApp(app);
    ASSERT_FALSE(waitForItem().isEmpty());
    const bool x11 = environment.value(QStringLiteral("QT_QPA_PLATFORM")) == QStringLiteral("xcb");
    if (x11) {
        ASSERT_TRUE(shownWindows(environment.value(QStringLiteral("DISPLAY")), app.processId()).isEmpty());
    }

    startApp(second);
    ASSERT_TRUE(waitForExit(second));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(app.state(), QProcess::Running);
    // Still one item: the second copy never showed its own.
    EXPECT_EQ(watcher.registeredItems().size(), 1);
    // With a panel, the running copy brings its popover forward.
    if (x11) {
        EXPECT_FALSE(waitForWindow().isEmpty()) << "the running copy showed no window";
    }
}

TEST_F(AppProcessTest, AFloodOfBusCallsIsAnsweredAndTheMemoryItTookIsReusedAndNothingLeaks)
{
    // What the app holds, not what the sanitizer keeps: freed blocks are reused at once instead of
    // waiting in ASan's quarantine (which would read as growth). Leaks are reported at exit into a
    // file of their own; the exit status ignores them, as an unrelated one may be reported there.
    const QString reportPath = home.filePath(QStringLiteral("sanitizer"));
    environment.insert(
        QStringLiteral("ASAN_OPTIONS"),
        QStringLiteral("detect_leaks=1:quarantine_size_mb=0:thread_local_quarantine_size_kb=0:log_path=") + reportPath);
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       environment.value(QStringLiteral("LSAN_OPTIONS")) + QStringLiteral(":exitcode=0"));
    if (const QString other = qEnvironmentVariable("PELORIN_FLOOD_APP"); !other.isEmpty()) {
        appPath = other;
    }
    startApp(app);
    const QString item = waitForItem();
    ASSERT_FALSE(item.isEmpty());
    ASSERT_TRUE(waitUntilNotConnected(item));
    qRegisterMetaType<QList<DBusMenuEvent>>();
    DBusMenuExporter::registerTypes();

    QDBusConnection flooder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("flooder"));
    ASSERT_TRUE(flooder.isConnected());
    const qint64 pid = app.processId();
    const qint64 start = statusKilobytes(pid, "VmRSS");
    // How many calls wait for the main thread at once depends on how the threads are scheduled, so a
    // round's peak varies by a few MB; memory that piles up or scatters from round to round, or
    // replies that are not held back, go beyond that.
    constexpr qint64 bound = 10 * 1024;
    // CTest stops a case after 120 s: the floods and the settling after each share 90 s of it (a
    // flood takes a few seconds on a busy machine under the sanitizers), so a slow run ends with what
    // was answered rather than being stopped.
    const QDeadlineTimer limit(90'000);
    QList<qint64> peaks;
    QList<qint64> after;
    QList<qint64> took;
    for (int round = 0; round < 3; ++round) {
        // Each round's own peak; the first round's is the reference.
        ASSERT_TRUE(restartPeak(pid));
        QElapsedTimer elapsed;
        elapsed.start();
        ASSERT_TRUE(floodItem(flooder, item, limit)) << "round " << round + 1 << " was not answered in full";
        took.append(elapsed.elapsed());
        peaks.append(statusKilobytes(pid, "VmHWM"));
        // Once the flood is over the app gives back what it took, down to near the first round's peak.
        qint64 resident = -1;
        waitUntil(
            [&] {
                resident = statusKilobytes(pid, "VmRSS");
                return resident >= 0 && resident <= peaks.first() + bound;
            },
            static_cast<int>(limit.remainingTime()));
        after.append(resident);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("flooder"));
    std::printf("resident memory (kB): start %lld; round peaks %lld %lld %lld; after each round %lld %lld %lld; "
                "rounds took %lld %lld %lld ms\n",
                start, peaks[0], peaks[1], peaks[2], after[0], after[1], after[2], took[0], took[1], took[2]);
    ASSERT_GT(peaks[0], 0);
    for (int round = 0; round < 3; ++round) {
        // A round takes no more than the first did: nothing piles up or scatters from round to round.
        EXPECT_LE(peaks[round], peaks[0] + bound) << "round " << round + 1 << " took more than the first";
        EXPECT_LE(after[round], peaks[0] + bound) << "round " << round + 1 << " kept the memory it took";
    }

    // Quit from the menu: a clean exit, with nothing left for the leak check to report.
    ASSERT_NO_FATAL_FAILURE(quitFromTheMenu(item));
    // Nothing the flood went through is reported as leaked (no report at all in a build without it).
    QFile report(reportPath + QStringLiteral(".%1").arg(pid));
    const QString leaks = report.open(QIODevice::ReadOnly)
                              ? QString::fromLocal8Bit(report.readAll()).section(QStringLiteral("LeakSanitizer"), 1)
                              : QString();
    for (const QString& part :
         {QStringLiteral("StatusNotifier"), QStringLiteral("DBusMenu"), QStringLiteral("QDBus")}) {
        EXPECT_FALSE(leaks.contains(part)) << "a leak through " << part.toStdString() << ":\n" << leaks.toStdString();
    }
}
