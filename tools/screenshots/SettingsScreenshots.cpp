// Renders every pane of the Settings window offscreen in a few states, light and dark, to PNG files:
// settings_screenshots OUTPUT_DIR
#include "app/AppModel.h"
#include "client/DashboardSnapshot.h"
#include "platform/LaunchAtLogin.h"
#include "platform/MemorySettingsStore.h"
#include "platform/NotificationPermission.h"
#include "platform/TokenStore.h"
#include "platform/URLOpener.h"
#include "platform/WakeMonitor.h"
#include "settings/AccountSettingsPane.h"
#include "settings/GeneralSettingsPane.h"
#include "settings/NotificationSettingsPane.h"
#include "settings/ProjectSettingsPane.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

using namespace pelorin;

namespace {

class StaticTokenStore final : public TokenStore
{
public:
    // Stays empty in this tool: main doesn't set it and saveToken() drops its argument. Signed-in
    // scenes get their look from PreviewState::hasToken instead.
    std::optional<QString> token;
    QCoro::Task<std::optional<QString>> readToken() const override { co_return token; }
    QCoro::Task<void> saveToken(QString) const override { co_return; }
    QCoro::Task<void> deleteToken() const override { co_return; }
};

// Reports failure for every URL, so a scene can't start a browser.
class NoOpener final : public URLOpener
{
public:
    bool open(const QUrl&) override { return false; }
};

// Answers no without suspending, so no scene waits for a prompt.
class NoPermission final : public NotificationPermission
{
public:
    QCoro::Task<bool> request() override { co_return false; }
};

// The id doubles as the slug, so distinct ids give distinct slugs.
PelorinProject project(const QString& id, const QString& name)
{
    PelorinProject p;
    p.id = id;
    p.name = name;
    p.slug = id;
    return p;
}

PortfolioMetric metric(const QString& key, double value)
{
    PortfolioMetric m;
    m.metricKey = key;
    m.value = value;
    m.currentDataAvailable = true;
    return m;
}

// With the three projects from main, p1 gets the metrics mrr, signup_conversion_rate and mrr_total
// and leads with mrr; p2 and p3 get the last two and lead with signup_conversion_rate. An empty
// list gives a snapshot with a range and no projects.
DashboardSnapshot snapshotOf(const QList<PelorinProject>& projects)
{
    DashboardSnapshot snapshot;
    snapshot.rangeKey = QStringLiteral("30d");
    for (const PelorinProject& p : projects) {
        ProjectDashboard dashboard;
        dashboard.project = p;
        PortfolioProject row;
        row.projectID = p.id;
        row.primaryMetricKey = QStringLiteral("signup_conversion_rate");
        row.metrics = {metric(QStringLiteral("signup_conversion_rate"), 3.2),
                       metric(QStringLiteral("mrr_total"), 8400)};
        // True on the first pass only, because the append comes at the end of the loop body.
        if (snapshot.projects.isEmpty()) {
            // The service's own label for a figure: shown as it gives it.
            PortfolioMetric mrr = metric(QStringLiteral("mrr"), 8400);
            mrr.definition = PortfolioKPIDefinition{QStringLiteral("MRR"), std::nullopt, std::nullopt};
            // Replaces the primary key set above; it must name a metric in the same row, which the
            // prepend below adds.
            row.primaryMetricKey = mrr.metricKey;
            row.metrics.prepend(mrr);
        }
        // Copies the row, so changes to its metrics have to come before this line.
        dashboard.portfolio = row;
        snapshot.projects.append(dashboard);
    }
    return snapshot;
}

// setColor() without a colour group sets active, inactive and disabled alike, so disabled text
// isn't dimmed by this palette.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(40, 40, 42));
    p.setColor(QPalette::WindowText, QColor(235, 235, 235));
    p.setColor(QPalette::Base, QColor(30, 30, 32));
    p.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    p.setColor(QPalette::Text, QColor(235, 235, 235));
    p.setColor(QPalette::Button, QColor(58, 58, 62));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    p.setColor(QPalette::Highlight, QColor(10, 132, 255));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
    return p;
}

struct Scene
{
    // Becomes part of the PNG's file name, so it must be unique: a repeated name would overwrite
    // the earlier picture and still be counted as written.
    QString name;
    SettingsView::Pane pane;
    // Called once the view exists on the model but before it is shown. Most scenes change only the
    // model; the view is there for state that a pane keeps itself.
    std::function<void(AppModel&, SettingsView&)> prepare;
    // Last and defaulted, so light scenes leave it out of their initialiser.
    bool dark = false;
};

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, whose constructor picks the platform plugin; no display is
    // needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The login switch writes an autostart entry: keep it in a folder of our own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    // Fusion is drawn by Qt itself, so the pictures don't follow the desktop's native style.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // A copy taken before any scene runs, so light scenes after a dark one can go back to it.
    const QPalette light = QApplication::style()->standardPalette();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screenshots");
    // Creates missing parent folders too. If it fails, the saves below fail and the exit code
    // shows it.
    QDir().mkpath(out);

    // The projects scenes refer to these ids in their preferences, so change both together.
    const QList<PelorinProject> projects = {project(QStringLiteral("p1"), QStringLiteral("Alpine Outfitters")),
                                            project(QStringLiteral("p2"), QStringLiteral("Bright Ledger")),
                                            project(QStringLiteral("p3"), QStringLiteral("Cedar Analytics"))};

    // Holds projects by reference, as the scene functions hold this lambda; all of them live in
    // main until the last scene is done.
    const auto signedIn = [&](AppModel& model) {
        AppModel::PreviewState state;
        state.hasToken = true;
        state.availableProjects = projects;
        state.snapshot = snapshotOf(projects);
        model.showPreviewState(state);
    };
    const auto signedOut = [](AppModel& model) {
        AppModel::PreviewState state;
        state.hasToken = false;
        state.connectionState = AppModel::ConnectionState::needsConfiguration;
        model.showPreviewState(state);
    };

    DeviceAuthorizationChallenge challenge;
    challenge.deviceID = QStringLiteral("k7q2mxa9v3ctp4wd");

    const QList<Scene> scenes = {
        {QStringLiteral("account-signed-out"), SettingsView::Pane::account,
         [&](AppModel& m, SettingsView&) { signedOut(m); }},
        {QStringLiteral("account-signed-in"), SettingsView::Pane::account,
         [&](AppModel& m, SettingsView&) { signedIn(m); }},
        {QStringLiteral("account-waiting"), SettingsView::Pane::account,
         [&](AppModel& m, SettingsView&) {
             // Waiting means no token yet, and a browser sign-in state that carries the challenge.
             AppModel::PreviewState state;
             state.hasToken = false;
             state.browserSignInState = AppModel::BrowserSignInState::waiting(challenge);
             m.showPreviewState(state);
         }},
        {QStringLiteral("account-session-ended-token"), SettingsView::Pane::account,
         [&](AppModel& m, SettingsView& v) {
             // The token is still there but rejected, which sets this state apart from plain
             // signed-out: hasToken and sessionRejected are both true.
             AppModel::PreviewState state;
             state.hasToken = true;
             state.sessionRejected = true;
             state.errorMessage = QStringLiteral("The service refused the token. Sign in again.");
             state.browserSignInState = AppModel::BrowserSignInState::expired();
             m.showPreviewState(state);
             // The token field and its text belong to the pane, not to the model, so this scene
             // needs the view as well.
             v.accountPane()->setShowsToken(true);
             v.accountPane()->tokenField()->setText(QStringLiteral("pat_123"));
         }},
        {QStringLiteral("general"), SettingsView::Pane::general, [&](AppModel& m, SettingsView&) { signedIn(m); }},
        {QStringLiteral("general-warnings-update"), SettingsView::Pane::general,
         [&](AppModel& m, SettingsView& v) {
             signedIn(m);
             // An empty shortcut text goes with the reason that there is none.
             m.setAskNimbraShortcut(QString(), GlobalHotKey::Unavailability::noGlobalKeys);
             ReleaseManifest release;
             release.version = QStringLiteral("1.4.0");
             m.setAvailableUpdate(release);
             v.generalPane()->updateLaunchAtLogin(true);
         }},
        {QStringLiteral("general-checking"), SettingsView::Pane::general,
         [&](AppModel& m, SettingsView&) {
             signedIn(m);
             m.setUpdateStatus(UpdateStatus::checking());
         }},
        {QStringLiteral("notifications-off"), SettingsView::Pane::notifications,
         [&](AppModel& m, SettingsView&) { signedIn(m); }},
        {QStringLiteral("notifications-on-quiet"), SettingsView::Pane::notifications,
         [&](AppModel& m, SettingsView&) {
             signedIn(m);
             // Edits a copy of the current preferences rather than a new object, so the base URL
             // that main set is kept.
             AppPreferences p = m.preferences();
             p.notificationsEnabled = true;
             p.quietHoursEnabled = true;
             p.disabledNotificationGroups = {QStringLiteral("money")};
             m.setPreferences(p);
         }},
        {QStringLiteral("notifications-denied"), SettingsView::Pane::notifications,
         [&](AppModel& m, SettingsView&) {
             signedIn(m);
             // Set on the model directly; the scene doesn't depend on NoPermission::request()
             // being called.
             m.setNotificationAuthorizationDenied(true);
         }},
        {QStringLiteral("projects-signed-out"), SettingsView::Pane::projects,
         [&](AppModel& m, SettingsView&) { signedOut(m); }},
        {QStringLiteral("projects"), SettingsView::Pane::projects,
         [&](AppModel& m, SettingsView&) {
             signedIn(m);
             AppPreferences p = m.preferences();
             // Gives each row a different mix: p1 is watched and pinned, p2 is neither, and p3 is
             // watched and muted.
             p.watchAllProjects = false;
             p.watchedProjectIDs = {QStringLiteral("p1"), QStringLiteral("p3")};
             p.pinnedProjectIDs = {QStringLiteral("p1")};
             p.mutedNotificationProjectIDs = {QStringLiteral("p3")};
             m.setPreferences(p);
         }},
        {QStringLiteral("projects-dark"), SettingsView::Pane::projects,
         [&](AppModel& m, SettingsView&) {
             signedIn(m);
             AppPreferences p = m.preferences();
             // Only the pin changes here; the watch settings stay as the model has them.
             p.pinnedProjectIDs = {QStringLiteral("p2")};
             m.setPreferences(p);
         },
         true},
        {QStringLiteral("general-dark"), SettingsView::Pane::general,
         [&](AppModel& m, SettingsView&) {
             signedIn(m);
             m.setAskNimbraShortcut(QString(), GlobalHotKey::Unavailability::noGlobalKeys);
         },
         true},
        {QStringLiteral("general-update-dark"), SettingsView::Pane::general,
         [&](AppModel& m, SettingsView&) {
             signedIn(m);
             ReleaseManifest release;
             release.version = QStringLiteral("1.4.0");
             m.setAvailableUpdate(release);
         },
         true},
        {QStringLiteral("account-signed-in-dark"), SettingsView::Pane::account,
         [&](AppModel& m, SettingsView&) { signedIn(m); }, true},
    };

    int written = 0;
    for (const Scene& scene : scenes) {
        // The palette is application-wide and outlasts the scene, so light scenes must set it too,
        // and before their widgets are made.
        QApplication::setPalette(scene.dark ? darkPalette() : light);
        MemorySettingsStore settings;
        StaticTokenStore tokens;
        NoOpener opener;
        NoPermission permission;
        WakeMonitor wake;
        AppModel::Environment environment{.settings = settings};
        environment.tokenStore = &tokens;
        environment.urlOpener = &opener;
        environment.notificationPermission = &permission;
        environment.wakeMonitor = &wake;
        AppPreferences preferences;
        preferences.baseURL = QStringLiteral("https://pelorin.example.com");
        AppModel model(preferences, environment);
        // Lets anything the model's constructor has posted run before the scene puts its own state
        // in.
        QCoreApplication::processEvents();

        SettingsView view(model, &permission, scene.pane);
        scene.prepare(model, view);
        view.show();
        // Handling one event can post another, such as a layout request after show(), so a single
        // pass might leave the view half settled.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
        // Show the whole form, however long.
        view.fitToPane(false);
        // Delivers the events caused by the new size before the grab.
        QCoreApplication::processEvents();
        // With the default folder, the scene "general" gives
        // build/screenshots/settings-general.png.
        const QString path = out + QStringLiteral("/settings-") + scene.name + QStringLiteral(".png");
        // A failed save doesn't stop the run: the path isn't printed, the count falls short and
        // the remaining scenes are still drawn.
        if (view.grab().save(path)) {
            ++written;
            std::printf("%s\n", qPrintable(path));
        }
        view.close();
        // Keeps an entry written by one scene from showing as a switched-on login item in the
        // next. Where no entry exists, remove() just returns false.
        QFile::remove(LaunchAtLogin::entryPath());
    }
    // Succeeds only if every scene was saved: 15 pictures out of 16 scenes give 1.
    return written == scenes.size() ? 0 : 1;
}
