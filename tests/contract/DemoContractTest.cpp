// The built app against the stand-in service for about a minute, driven from outside as a user and a
// desktop would drive it: the panel's watcher and the notification server are this test's fakes on
// the session bus, keys are typed through XTEST on an X server of the test's own, and what the app
// shows is read from the widget tree it writes for tests (PELORIN_TEST_WIDGET_DUMP). The stand-in
// logs every request; any answer of 400 or more that the test did not ask for fails it, so a route
// the app and the stand-in disagree on shows here.
#include "asknimbra/X11TestProcess.h"
#include "platform/linux/DBusMenuLayoutItem.h"
#include "platform/linux/KeychainStore.h"
#include "platform/linux/StatusNotifierItem.h"
#include "support/AsyncTest.h"
#include "support/FakeNotificationServer.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/TestHooks.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <xcb/xcb.h>

using namespace pelorin;
using namespace pelorin::test;

namespace {

// Limits for a busy machine under the sanitizers: the test waits for final states, never this long.
constexpr int stepLimit = 90'000;

QString buildPath(const QString& relative)
{
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absoluteFilePath(relative);
}

// Every node of the tree (depth first) whose class is `className`.
void collect(const QJsonObject& node, const QString& className, QList<QJsonObject>& found)
{
    if (node.value(QStringLiteral("class")).toString() == className) {
        found.append(node);
    }
    for (const auto& child : node.value(QStringLiteral("children")).toArray()) {
        collect(child.toObject(), className, found);
    }
}

QList<QJsonObject> find(const QJsonObject& node, const QString& className)
{
    QList<QJsonObject> found;
    collect(node, className, found);
    return found;
}

void gatherTexts(const QJsonObject& node, QStringList& texts)
{
    if (node.contains(QStringLiteral("text"))) {
        texts.append(node.value(QStringLiteral("text")).toString());
    }
    for (const auto& child : node.value(QStringLiteral("children")).toArray()) {
        gatherTexts(child.toObject(), texts);
    }
}

QStringList textsOf(const QJsonObject& node)
{
    QStringList texts;
    gatherTexts(node, texts);
    return texts;
}

bool anyStartsWith(const QStringList& texts, const QString& start)
{
    return std::any_of(texts.cbegin(), texts.cend(), [&](const QString& text) { return text.startsWith(start); });
}

// The drill row titled `title` (Work, Activity), or nothing.
std::optional<QJsonObject> drillRow(const QJsonObject& popover, const QString& title)
{
    for (const QJsonObject& row : find(popover, QStringLiteral("pelorin::DrillRow"))) {
        if (textsOf(row).contains(title)) {
            return row;
        }
    }
    return std::nullopt;
}

// What the popover's home screen lacks of the sections the stand-in fills; empty when nothing.
QStringList missingSections(const QJsonObject& popover)
{
    QStringList missing;
    const QList<QJsonObject> today = find(popover, QStringLiteral("pelorin::TodayLine"));
    if (today.isEmpty() || !anyStartsWith(textsOf(today.first()), QStringLiteral("visitor")) ||
        !anyStartsWith(textsOf(today.first()), QStringLiteral("sign-up"))) {
        missing.append(QStringLiteral("the Today line with visitors and sign-ups"));
    }
    if (find(popover, QStringLiteral("pelorin::NimbraCard")).isEmpty()) {
        missing.append(QStringLiteral("the Nimbra card"));
    }
    const std::optional<QJsonObject> work = drillRow(popover, QStringLiteral("Work"));
    if (!work || !anyStartsWith(textsOf(*work), QStringLiteral("Waiting for approval"))) {
        missing.append(QStringLiteral("the work row with items waiting"));
    }
    const std::optional<QJsonObject> activity = drillRow(popover, QStringLiteral("Activity"));
    const QStringList activityTexts = activity ? textsOf(*activity) : QStringList();
    if (!std::any_of(activityTexts.cbegin(), activityTexts.cend(),
                     [](const QString& text) { return text.endsWith(QStringLiteral(" today")); })) {
        missing.append(QStringLiteral("the activity row with today's activity"));
    }
    return missing;
}

// Gives the X input focus to the shown top-level window of `pid` titled `title`; false when none shows.
bool focusWindow(const QString& display, qint64 pid, const QString& title)
{
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_intern_atom_reply_t* pidAtom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 11, "_NET_WM_PID"), nullptr);
    const xcb_atom_t pidProperty = pidAtom ? pidAtom->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(pidAtom);
    bool focused = false;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    const xcb_window_t* children = tree ? xcb_query_tree_children(tree) : nullptr;
    for (int i = 0; tree && i < xcb_query_tree_children_length(tree) && !focused; ++i) {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        xcb_get_property_reply_t* owner = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, children[i], pidProperty, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = owner && xcb_get_property_value_length(owner) == 4 &&
                          *static_cast<const quint32*>(xcb_get_property_value(owner)) == quint32(pid);
        free(owner);
        xcb_get_property_reply_t* name = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        const bool titled = name && QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name)),
                                                      xcb_get_property_value_length(name)) == title;
        free(name);
        if (viewable && ours && titled) {
            xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, children[i], XCB_CURRENT_TIME);
            xcb_flush(connection);
            focused = true;
        }
    }
    free(tree);
    xcb_disconnect(connection);
    return focused;
}

// One request as the stand-in logged it.
struct LoggedRequest
{
    QString method;
    QString path;
    QString query;
    int status = 0;
    QDateTime time;
    QString line;
};

class DemoContractTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no session bus (run through scripts/test)";
        }
        const QString sessionDisplay = qEnvironmentVariable("PELORIN_TEST_X11_DISPLAY");
        if (sessionDisplay.isEmpty()) {
            ASSERT_FALSE(qEnvironmentVariableIsSet("PELORIN_TEST_EXPECT_X11")) << "the session promised an X display";
            GTEST_SKIP() << "no X display in this session";
        }
        // What the app shows is read from the widget tree it dumps: a test hook.
        ASSERT_TRUE(builtWithTestHooks) << needsTestHooks;
        ASSERT_TRUE(QFile::exists(buildPath(QStringLiteral("src/pelorin-helper"))));
        ASSERT_TRUE(QFile::exists(buildPath(QStringLiteral("tools/devserver/pelorin-devserver"))));
        ASSERT_TRUE(scratch.isValid());
        StatusNotifierItem::registerTypes();
        // The hot key and the typing need an X server no other test shares.
        xServer.emplace(sessionDisplay);
        display = xServer->display();
        qputenv("DISPLAY", display.toLocal8Bit());

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        try {
            runTask(KeychainStore{}.deleteToken());
        } catch (const std::exception& error) {
            FAIL() << "the keyring does not answer: " << error.what();
        }
        ASSERT_TRUE(watcher.start()) << "another status-notifier watcher runs on the bus";
        ASSERT_TRUE(notifications.claim()) << "another notification server runs on the bus";
    }

    void TearDown() override
    {
        // No secret reached the log, whatever the run came to.
        if (!baseURL.isEmpty()) {
            stopApp();
            const QByteArray token = standInToken();
            EXPECT_FALSE(token.isEmpty()) << "the stand-in wrote no token";
            const QByteArray log = appLog();
            for (const QByteArray& secret : {token, QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ")}) {
                EXPECT_TRUE(secret.isEmpty() || !log.contains(secret))
                    << "the app's log holds " << (secret == token ? "the session token" : secret.constData());
            }
        }
        // Every request of the run was one the service answers; checked also when a step failed.
        if (!baseURL.isEmpty()) {
            QStringList refused;
            for (const LoggedRequest& logged : standInLog()) {
                if (logged.status >= 400 && !provoked.contains(logged.path)) {
                    refused.append(logged.line);
                }
            }
            EXPECT_TRUE(refused.isEmpty()) << "the stand-in refused:\n"
                                           << refused.join(QLatin1Char('\n')).toStdString();
        }
        for (QProcess* process : {&app, &standIn}) {
            stop(*process);
        }
        if (HasFailure()) {
            // Keep what the run wrote for whoever reads the failure.
            scratch.setAutoRemove(false);
            std::fprintf(stderr, "contract: the app's output, the stand-in's log and the widget tree are in %s\n",
                         qPrintable(scratch.path()));
        }
    }

    static void stop(QProcess& process)
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, 20'000)) {
                process.kill();
                process.waitForFinished(5'000);
            }
        }
    }

    // Ended first when a step failed, so its log is complete.
    void stopApp() { stop(app); }

    QString appLogPath() const { return scratch.filePath(QStringLiteral("app.log")); }
    QString tokenPath() const { return scratch.filePath(QStringLiteral("token")); }

    // The app's output: with PELORIN_LOG_TO_STDERR, every line it wrote to the system log.
    QByteArray appLog() const
    {
        QFile file(appLogPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The session token the stand-in made and seeded the app with.
    QByteArray standInToken() const
    {
        QFile file(tokenPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }
    QString standInLogPath() const { return scratch.filePath(QStringLiteral("stand-in.log")); }

    void startStandIn()
    {
        const QString addressFile = scratch.filePath(QStringLiteral("address"));
        standIn.setProcessEnvironment(environment);
        standIn.setStandardOutputFile(QProcess::nullDevice());
        standIn.setStandardErrorFile(scratch.filePath(QStringLiteral("stand-in.err")));
        standIn.start(buildPath(QStringLiteral("tools/devserver/pelorin-devserver")),
                      {QStringLiteral("--seed"), QStringLiteral("--notifications"), QStringLiteral("--quiet"),
                       QStringLiteral("--log"), standInLogPath(), QStringLiteral("--address-file"), addressFile,
                       QStringLiteral("--token-file"), tokenPath()});
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(addressFile) || standIn.state() == QProcess::NotRunning; },
                              stepLimit));
        ASSERT_EQ(standIn.state(), QProcess::Running) << "the stand-in ended";
        QFile address(addressFile);
        ASSERT_TRUE(address.open(QIODevice::ReadOnly));
        baseURL = QString::fromUtf8(address.readAll().trimmed());
    }

    void startApp()
    {
        QProcessEnvironment appEnvironment = environment;
        appEnvironment.insert(QStringLiteral("PELORIN_TEST_WIDGET_DUMP"), widgetDump());
        // What goes to the system log is mirrored into the output, which the test reads.
        appEnvironment.insert(QStringLiteral("PELORIN_LOG_TO_STDERR"), QStringLiteral("1"));
        // Every line the app can write, debug included, goes through the secret check.
        appEnvironment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("pelorin.*.debug=true"));
        app.setProcessEnvironment(appEnvironment);
        // Its output stays in a file the test can read (the log must never hold the token).
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.setStandardOutputFile(appLogPath());
        app.start(buildPath(QStringLiteral("src/pelorin-helper")), {});
        ASSERT_TRUE(app.waitForStarted(stepLimit));
    }

    QString widgetDump() const { return scratch.filePath(QStringLiteral("widgets.json")); }

    // The app's shown windows as it last wrote them.
    QJsonArray shownWindows() const
    {
        QFile file(widgetDump());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array() : QJsonArray();
    }

    std::optional<QJsonObject> shownWindow(const QString& className) const
    {
        for (const auto& window : shownWindows()) {
            if (window.toObject().value(QStringLiteral("class")).toString() == className) {
                return window.toObject();
            }
        }
        return std::nullopt;
    }

    bool appRuns() const { return app.state() == QProcess::Running; }

    // Waits until `done` holds, the app ends, or the limit passes; true when `done` held.
    bool waitWhileRunning(const std::function<bool()>& done)
    {
        return waitUntil([&] { return done() || !appRuns(); }, stepLimit) && appRuns() && done();
    }

    QList<LoggedRequest> standInLog() const
    {
        QList<LoggedRequest> requests;
        QFile file(standInLogPath());
        if (!file.open(QIODevice::ReadOnly)) {
            return requests;
        }
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            if (!entry.isEmpty()) {
                requests.append(
                    {entry.value(QStringLiteral("method")).toString(), entry.value(QStringLiteral("path")).toString(),
                     entry.value(QStringLiteral("query")).toString(), entry.value(QStringLiteral("status")).toInt(),
                     QDateTime::fromString(entry.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs),
                     QString::fromUtf8(line)});
            }
        }
        return requests;
    }

    // Milliseconds from the first request the stand-in logged to the last.
    qint64 runSpan() const
    {
        const QList<LoggedRequest> requests = standInLog();
        return requests.size() < 2 ? 0 : requests.first().time.msecsTo(requests.last().time);
    }

    bool logged(const QString& method, const QString& pathEnd, int status) const
    {
        const QList<LoggedRequest> requests = standInLog();
        return std::any_of(requests.cbegin(), requests.cend(), [&](const LoggedRequest& request) {
            return request.method == method && request.path.endsWith(pathEnd) && request.status == status;
        });
    }

    // The id of the item's menu entry whose label starts with `label`; -1 when none.
    int menuEntry(const QString& item, const QString& label)
    {
        const QDBusMessage layout =
            watcher.callItem(item, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                             QStringLiteral("GetLayout"), {0, -1, QStringList()});
        if (layout.arguments().size() != 2) {
            return -1;
        }
        DBusMenuLayoutItem root;
        layout.arguments().at(1).value<QDBusArgument>() >> root;
        for (const auto& child : root.children) {
            if (child.properties.value(QStringLiteral("label")).toString().startsWith(label)) {
                return child.id;
            }
        }
        return -1;
    }

    void clickMenuEntry(const QString& item, int id)
    {
        watcher.callItem(item, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                         QStringLiteral("Event"),
                         {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    }

    void activate(const QString& item)
    {
        watcher.callItem(item, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
                         QStringLiteral("Activate"), {900, 12});
    }

    QTemporaryDir scratch;
    std::optional<PrivateXServer> xServer;
    QString display;
    QProcessEnvironment environment;
    FakeStatusNotifierWatcher watcher;
    FakeNotificationServer notifications;
    QProcess standIn;
    QProcess app;
    QString baseURL;
    // Paths whose refusals the test asked for itself (none so far).
    QStringList provoked;
};

} // namespace

TEST_F(DemoContractTest, TheAppAgainstTheStandInForAMinute)
{
    startStandIn();
    startApp();

    // The status item registers with the panel.
    ASSERT_TRUE(waitWhileRunning([&] { return !watcher.registeredItems().isEmpty(); })) << "no item registered";
    const QString item = watcher.registeredItems().value(0);

    // The popover opens at the item with every section filled from the stand-in.
    activate(item);
    QStringList missing{QStringLiteral("the popover")};
    waitWhileRunning([&] {
        const std::optional<QJsonObject> popover = shownWindow(QStringLiteral("pelorin::PopoverWindow"));
        missing = popover ? missingSections(*popover) : QStringList{QStringLiteral("the popover")};
        return missing.isEmpty();
    });
    ASSERT_TRUE(appRuns()) << "the app ended";
    EXPECT_TRUE(missing.isEmpty()) << "the popover lacks " << missing.join(QStringLiteral(", ")).toStdString();
    // A second activation closes it.
    activate(item);
    EXPECT_TRUE(waitWhileRunning([&] { return !shownWindow(QStringLiteral("pelorin::PopoverWindow")); }))
        << "the popover stayed open";

    // Settings from the item's menu, on each of its panes in turn (Ctrl+Tab moves to the next).
    const int settingsEntry = menuEntry(item, QStringLiteral("Settings"));
    ASSERT_NE(settingsEntry, -1);
    clickMenuEntry(item, settingsEntry);
    OtherClient keyboard;
    ASSERT_TRUE(keyboard.connected());
    constexpr xcb_keysym_t controlL = 0xffe3;
    constexpr xcb_keysym_t tab = 0xff09;
    const QStringList panes{QStringLiteral("General"), QStringLiteral("Notification"), QStringLiteral("Project"),
                            QStringLiteral("Account")};
    for (const QString& pane : panes) {
        const QString paneClass = QStringLiteral("pelorin::%1SettingsPane").arg(pane);
        const bool shown = waitWhileRunning([&] {
            const std::optional<QJsonObject> settings = shownWindow(QStringLiteral("pelorin::SettingsView"));
            return settings && !find(*settings, paneClass).isEmpty();
        });
        ASSERT_TRUE(shown) << "Settings did not show its " << pane.toStdString() << " pane";
        // The account pane tells of no failed live reads.
        const QStringList texts = textsOf(*shownWindow(QStringLiteral("pelorin::SettingsView")));
        EXPECT_FALSE(anyStartsWith(texts, QStringLiteral("Live status could not be loaded")))
            << texts.join(QStringLiteral(" | ")).toStdString();
        if (pane != panes.last()) {
            ASSERT_TRUE(focusWindow(display, app.processId(), QStringLiteral("Pelorin Helper Settings")));
            keyboard.chord({controlL, tab});
        }
    }

    // Alt+Space opens the assistant panel; a question typed there gets the stand-in's answer.
    keyboard.chord({keysymAltL, keysymSpace});
    ASSERT_TRUE(waitWhileRunning([&] { return shownWindow(QStringLiteral("pelorin::AskNimbraWindow")).has_value(); }))
        << "Alt+Space opened no assistant panel";
    ASSERT_TRUE(focusWindow(display, app.processId(), QStringLiteral("Ask Nimbra")));
    for (const QChar character : QStringLiteral("how are my projects doing")) {
        keyboard.tap(xcb_keysym_t(character.unicode()));
    }
    constexpr xcb_keysym_t returnKey = 0xff0d;
    keyboard.tap(returnKey);
    const bool answered = waitWhileRunning([&] {
        const std::optional<QJsonObject> panel = shownWindow(QStringLiteral("pelorin::AskNimbraWindow"));
        return panel && anyStartsWith(textsOf(*panel), QStringLiteral("Your portfolio"));
    });
    EXPECT_TRUE(answered) << "no answer shown; the panel shows: "
                          << textsOf(shownWindow(QStringLiteral("pelorin::AskNimbraWindow")).value_or(QJsonObject()))
                                 .join(QStringLiteral(" | "))
                                 .toStdString();
    EXPECT_TRUE(logged(QStringLiteral("POST"), QStringLiteral("/portfolio/nimbra/ask"), 201));

    // New work arrives: the app posts a notification with "Approve", and approving it there
    // approves the item through the app.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(baseURL + QStringLiteral("/stand-in/work?project_id=p-harbor")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply = network.post(request, QByteArrayLiteral("{}"));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, stepLimit));
    ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
    const QString workID = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("id")).toString();
    reply->deleteLater();
    std::optional<FakeNotificationServer::NotifyCall> posted;
    waitWhileRunning([&] {
        for (const FakeNotificationServer::NotifyCall& call : notifications.notifyCalls()) {
            if (call.actions.contains(QStringLiteral("PELORIN_APPROVE"))) {
                posted = call;
            }
        }
        return posted.has_value();
    });
    ASSERT_TRUE(posted.has_value()) << "no notification with Approve was posted for the new work";
    notifications.invokeAction(posted->id, QStringLiteral("PELORIN_APPROVE"));
    EXPECT_TRUE(waitWhileRunning([&] {
        return logged(QStringLiteral("POST"), QStringLiteral("/action-queue/") + workID + QStringLiteral("/approve"),
                      200);
    })) << "the approval did not reach the stand-in";

    // A minute into the run the live store's minute ticker has read again (it reads once a minute,
    // so within two minutes of the first request one read lies a minute or more after it).
    EXPECT_TRUE(waitUntil([&] { return runSpan() >= 60'000 || !appRuns(); }, 150'000) && appRuns())
        << "the app stopped reading";

    // Quit from the item's menu: the app ends with success.
    const int quitEntry = menuEntry(item, QStringLiteral("Quit"));
    ASSERT_NE(quitEntry, -1);
    clickMenuEntry(item, quitEntry);
    ASSERT_TRUE(waitUntil([&] { return !appRuns(); }, stepLimit));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_GT(standInLog().size(), 10);
    // The log the secret check reads is the system log's: the keyring read and the realtime link are in it.
    const QByteArray log = appLog();
    for (const QByteArray& line : {QByteArrayLiteral("<6>[pelorin.platform] keyring: token read\n"),
                                   QByteArrayLiteral("<6>[pelorin.live.realtime] realtime state connected\n")}) {
        EXPECT_TRUE(log.contains(line)) << "no line " << line.trimmed().constData() << " in:\n" << log.constData();
    }
    // TearDown checks that the stand-in answered every request of the run and that the log holds no secret.
}
