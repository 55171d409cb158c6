// The built app in a Wayland session with XWayland: a headless compositor of the test's own, the
// fake watcher as its panel, on a bus of the test's own.
#include "platform/linux/StatusNotifierItem.h"
#include "support/AsyncTest.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/PrivateBusChildProcess.h"
#include "support/ShownWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace pelorin;
using namespace pelorin::test;

namespace {

// Start-up under the sanitizers on a busy machine can take a while; these are limits, not waits.
constexpr int startLimit = 90'000;

QString appPath()
{
    // The test program sits in <build>/tests; the app in <build>/src.
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/.."))
        .absoluteFilePath(QStringLiteral("src/pelorin-helper"));
}

void stop(QProcess& process)
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, 20'000)) {
            process.kill();
            process.waitForFinished(5'000);
        }
    }
}

} // namespace

TEST(WaylandSession, UnderAHeadlessCompositorWithXWaylandTheAppRunsOnXcbAndOpensThePopoverAtTheClick)
{
    RUN_ON_PRIVATE_BUS();
    ASSERT_TRUE(QFile::exists(appPath()));
    QTemporaryDir runtime;
    QTemporaryDir home;
    ASSERT_TRUE(runtime.isValid() && home.isValid());
    ASSERT_EQ(chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);

    // The compositor, with its own runtime folder and socket; it starts XWayland for X clients.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess weston;
    weston.setProcessEnvironment(environment);
    weston.setProcessChannelMode(QProcess::MergedChannels);
    weston.start(QStringLiteral("weston"),
                 {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
                  QStringLiteral("--xwayland"), QStringLiteral("--socket=pelorin-test"), QStringLiteral("--width=1280"),
                  QStringLiteral("--height=800")});
    ASSERT_TRUE(weston.waitForStarted(startLimit)) << "weston did not start";
    const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
    QByteArray westonOutput;
    QString display;
    waitUntil(
        [&] {
            westonOutput += weston.readAll();
            display = listening.match(QString::fromLocal8Bit(westonOutput)).captured(1);
            return !display.isEmpty() || weston.state() == QProcess::NotRunning;
        },
        startLimit);
    ASSERT_FALSE(display.isEmpty()) << "weston offered no X display:\n" << westonOutput.toStdString();

    StatusNotifierItem::registerTypes();
    FakeStatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.start());

    // The app as the session starts it: no Qt platform chosen, so it picks one itself.
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("pelorin-test"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(appPath(), {});
    ASSERT_TRUE(app.waitForStarted(startLimit));

    ASSERT_TRUE(waitUntil([&] { return !watcher.registeredItems().isEmpty() || app.state() == QProcess::NotRunning; },
                          startLimit))
        << "the app never registered its item";
    ASSERT_EQ(app.state(), QProcess::Running);
    const QString item = watcher.registeredItems().value(0);
    ASSERT_FALSE(item.isEmpty());
    EXPECT_TRUE(test::shownWindows(display, app.processId(), /*popupsOnly=*/true).isEmpty());

    // The popover is an X11 window of the app on XWayland, under the point the panel gave.
    const QPoint click(900, 12);
    watcher.callItem(item, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
                     QStringLiteral("Activate"), {click.x(), click.y()});
    QList<QRect> shown;
    waitUntil(
        [&] {
            shown = test::shownWindows(display, app.processId(), /*popupsOnly=*/true);
            return !shown.isEmpty() || app.state() == QProcess::NotRunning;
        },
        startLimit);
    ASSERT_EQ(shown.size(), 1) << "no popover on the X display";
    // Weston's X window manager composites, so the popover's window carries the transparent margin
    // of its shadow around the frame the user sees.
    constexpr int shadowMargin = 16;
    const QRect popover =
        shown.first().marginsRemoved(QMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin));
    EXPECT_LE(popover.left(), click.x() + 40);
    EXPECT_GE(popover.right(), click.x() - 40);
    EXPECT_GE(popover.top(), click.y());
    EXPECT_LE(popover.top(), click.y() + 40);

    stop(app);
    stop(weston);
}
