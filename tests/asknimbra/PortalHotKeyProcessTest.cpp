// The built app on a Wayland session whose hot key comes from the desktop's portal: on a bus of its
// own with the fake portal and the fake watcher as its panel, on an X server of its own.
#include "support/AsyncTest.h"
#include "support/FakeGlobalShortcutsPortal.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/PrivateBusChildProcess.h"
#include "support/ShownWindows.h"
#include "support/X11ChildProcess.h"

#include <QCoreApplication>
#include <QDBusPendingCall>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

// Start-up under the sanitizers on a busy machine can take a while; these are limits, not waits.
constexpr int startLimit = 60'000;

QString buildPath(const QString& relative)
{
    // The test program sits in <build>/tests; the app beside it.
    return QDir(QCoreApplication::applicationDirPath() + u"/.."_s).absoluteFilePath(relative);
}

} // namespace

TEST(PortalHotKeyProcessTest, AFloodOfPressesLeavesTheStatusItemAnswering)
{
    const QString sessionDisplay = qEnvironmentVariable("PELORIN_TEST_X11_DISPLAY");
    if (sessionDisplay.isEmpty()) {
        ASSERT_FALSE(qEnvironmentVariableIsSet("PELORIN_TEST_EXPECT_X11")) << "the session promised an X display";
        GTEST_SKIP() << "no X display in this session";
    }
    RUN_ON_PRIVATE_BUS();
    // The panel takes the focus: on a server of its own, away from the other tests' windows.
    const PrivateXServer server(sessionDisplay);
    const QString display = server.display();
    FakeStatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.start());
    FakeGlobalShortcutsPortal portal;
    ASSERT_TRUE(portal.claim());

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, home.path());
    environment.insert(u"XDG_SESSION_TYPE"_s, u"wayland"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"DISPLAY"_s, display);
    environment.remove(QString::fromLatin1(privateBusChildVariable));
    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    // Another build of the app may be measured the same way.
    const QString other = qEnvironmentVariable("PELORIN_FLOOD_APP");
    app.start(other.isEmpty() ? buildPath(u"src/pelorin-helper"_s) : other, {});
    ASSERT_TRUE(app.waitForStarted(startLimit));
    const auto ended = [&] { return app.state() == QProcess::NotRunning; };
    const auto stop = qScopeGuard([&] {
        app.terminate();
        if (!waitUntil(ended, 20'000)) {
            app.kill();
            app.waitForFinished(5'000);
        }
    });

    // The app binds its key at start (nothing kept) and a first press shows the panel.
    ASSERT_TRUE(
        waitUntil([&] { return (!watcher.registeredItems().isEmpty() && !portal.bindCalls().isEmpty()) || ended(); },
                  startLimit));
    ASSERT_FALSE(ended());
    const QString item = watcher.registeredItems().constFirst();
    portal.activate(u"ask-nimbra"_s);
    ASSERT_TRUE(waitUntil([&] { return !shownWindows(display, app.processId()).isEmpty() || ended(); }, startLimit));
    ASSERT_FALSE(ended());

    // Presses as fast as the bus carries them, while a panel host reads the item one call after
    // another; the slowest answer of the reads, -1 when one failed.
    QDBusConnection host = watcher.connection();
    const auto read = [&] {
        QDBusMessage get = QDBusMessage::createMethodCall(item, u"/StatusNotifierItem"_s,
                                                          u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        get << u"org.kde.StatusNotifierItem"_s << u"Status"_s;
        QElapsedTimer clock;
        clock.start();
        const QDBusPendingCall call = host.asyncCall(get, startLimit);
        return waitUntil([&] { return call.isFinished(); }, startLimit) && !call.isError() ? clock.elapsed()
                                                                                           : qint64(-1);
    };
    const auto flood = [&] {
        QElapsedTimer clock;
        clock.start();
        std::atomic<bool> sent = false;
        std::optional<QDBusPendingCall> routed;
        std::thread sender([&] {
            routed = portal.activateWithoutWaiting(u"ask-nimbra"_s, 10'000);
            sent = true;
        });
        qint64 worst = 0;
        qint64 reads = 0;
        // Until a read sent once the bus has routed the last press is answered: the app has had them all.
        for (bool last = false; !last && worst >= 0; ++reads) {
            last = sent && routed->isFinished();
            const qint64 latency = read();
            worst = latency < 0 ? latency : std::max(worst, latency);
        }
        sender.join();
        std::printf("10,000 presses in %lld ms; %lld reads of the item, the slowest answered in %lld ms\n",
                    qint64(clock.elapsed()), reads, worst);
        return worst;
    };
    // A fault holds up the reads of every flood: the app falls seconds behind. A stall of the whole
    // machine (seen up to 2 s on a machine loaded far beyond its cores) holds up one flood's, so
    // the best of up to three floods is what is judged.
    qint64 best = -1;
    for (int round = 0; round < 3 && (best < 0 || best > 500); ++round) {
        const qint64 worst = flood();
        ASSERT_GE(worst, 0) << "a read of the item failed";
        best = best < 0 ? worst : std::min(best, worst);
    }
    EXPECT_LE(best, 500);
    EXPECT_EQ(app.state(), QProcess::Running);
}
