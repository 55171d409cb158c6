// The built app in a Wayland session with XWayland: a headless compositor of the test's own, the
// fake watcher as its panel, on a bus of the test's own.
#include "platform/linux/StatusNotifierItem.h"
#include "support/AsyncTest.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/PrivateBusChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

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

// Shown override-redirect windows of process `pid` (the popover) on `display`, in root coordinates.
QList<QRect> shownPopups(const QString& display, qint64 pid)
{
    QList<QRect> shown;
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (!connection || xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return shown;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_intern_atom_reply_t* pidAtom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 11, "_NET_WM_PID"), nullptr);
    const xcb_atom_t pidProperty = pidAtom ? pidAtom->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(pidAtom);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr);
            const bool popup =
                attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && attributes->override_redirect;
            free(attributes);
            if (!popup) {
                continue;
            }
            xcb_get_property_reply_t* owner = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, children[i], pidProperty, XCB_ATOM_CARDINAL, 0, 1),
                nullptr);
            const bool ours = owner && xcb_get_property_value_length(owner) == 4 &&
                              *static_cast<const quint32*>(xcb_get_property_value(owner)) == quint32(pid);
            free(owner);
            if (!ours) {
                continue;
            }
            xcb_get_geometry_reply_t* geometry =
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr);
            if (geometry) {
                shown.append(QRect(geometry->x, geometry->y, geometry->width, geometry->height));
            }
            free(geometry);
        }
        free(tree);
    }
    xcb_disconnect(connection);
    return shown;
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
    EXPECT_TRUE(shownPopups(display, app.processId()).isEmpty());

    // The popover is an X11 window of the app on XWayland, under the point the panel gave.
    const QPoint click(900, 12);
    watcher.callItem(item, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
                     QStringLiteral("Activate"), {click.x(), click.y()});
    QList<QRect> shown;
    waitUntil(
        [&] {
            shown = shownPopups(display, app.processId());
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
