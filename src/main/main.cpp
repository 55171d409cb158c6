// The Pelorin Helper: a status item with live figures, a popover, notifications and a Settings
// window around the one app model.
#include "app/AppModel.h"
#include "app/AppPreferences.h"
#include "app/PelorinBrandMark.h"
#include "app/WidgetTreeDump.h"
#include "asknimbra/AskNimbraController.h"
#include "core/BuildConfig.h"
#include "core/Clock.h"
#include "core/TimerSource.h"
#include "notifications/ActivityNotifier.h"
#include "notifications/NotificationController.h"
#include "platform/DesktopSession.h"
#include "platform/Logging.h"
#include "platform/ProcessHardening.h"
#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"
#include "platform/StatusItem.h"
#include "platform/URLOpener.h"
#include "popover/PopoverWindow.h"
#include "popover/PopoverWindowSource.h"
#include "settings/SettingsWindow.h"
#include "statusitem/StatusItemController.h"
#include "update/InstallLocation.h"
#include "update/Swapper.h"
#include "update/UpdateController.h"

#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

using namespace pelorin;

namespace {

// The application: the one model, the features around it and the windows, each handed what it
// needs. Members are made in the order they are listed and go in the reverse order, so nothing
// outlives what it was handed.
class HelperApplication
{
public:
    HelperApplication(SettingsStore& settings, const QString& appID)
        : m_settings(settings), m_notifier(settings, m_clock, ActivityNotifier::CenterFactory{},
                                           [this](const QUrl& url) { m_opener.open(url); }),
          m_model(AppPreferences::load(settings), modelEnvironment(), /*startsAutomatically=*/true),
          m_update(m_model, m_clock, m_timers, m_opener),
          // The model's start() starts the ticker, then the assistant: in the order made here.
          m_notifications(m_model, m_notifier, m_clock, m_timers, notificationHooks()),
          m_askNimbra(m_model, m_clock, m_timers, m_opener), m_statusItem(StatusItem::createSystem(appID)),
          m_statusController(*m_statusItem, m_model, m_clock, m_timers),
          m_settingsWindow(m_model, m_timers, &m_notifier.permission(), m_update.actions()),
          m_popover(PopoverWindowSource::fromAppModel(&m_model, popoverFeatures()),
                    SettingsMenu::Hooks{openSettings(), quit()}, m_clock, m_timers)
    {}

    AppModel& model() { return m_model; }
    StatusItem& statusItem() { return *m_statusItem; }

    std::function<void()> openSettings()
    {
        return [this] { m_settingsWindow.open(); };
    }
    static std::function<void()> quit()
    {
        return [] { QCoreApplication::exit(0); };
    }
    void togglePopover(std::optional<QPoint> anchorNativePixels, std::optional<QRect> iconGeometry)
    {
        m_popover.toggle(anchorNativePixels, iconGeometry);
    }
    void showPopover() { m_popover.showAt(std::nullopt); }

private:
    AppModel::Environment modelEnvironment()
    {
        AppModel::Environment environment{m_settings};
        environment.clock = &m_clock;
        environment.timers = &m_timers;
        environment.urlOpener = &m_opener;
        // Whether notifications can be shown at all is asked of the desktop's notification service.
        environment.notificationPermission = &m_notifier.permission();
        return environment;
    }

    NotificationController::Hooks notificationHooks()
    {
        NotificationController::Hooks hooks;
        hooks.lastUpdateCheck = [this] { return m_update.lastUpdateCheck(); };
        hooks.checkForUpdate = [this](QDateTime now) { return m_update.checkForUpdate(std::move(now)); };
        return hooks;
    }

    PopoverWindowSource::Features popoverFeatures()
    {
        PopoverWindowSource::Features features;
        features.canInstallUpdates = [this] { return m_update.canInstallUpdates(); };
        features.installUpdate = [this] {
            QCoro::Task<void> installing = m_update.installUpdate();
            Q_UNUSED(installing);
        };
        features.showAskNimbra = [this] { m_askNimbra.showAskNimbra(); };
        return features;
    }

    SettingsStore& m_settings;
    Clock& m_clock = Clock::system();
    TimerSource& m_timers = TimerSource::system();
    URLOpener& m_opener = URLOpener::system();
    // The desktop's notification service: it posts, routes the user's answers and tells whether
    // notifications can be shown at all.
    ActivityNotifier m_notifier;
    AppModel m_model;
    UpdateController m_update;
    NotificationController m_notifications;
    AskNimbraController m_askNimbra;
    std::unique_ptr<StatusItem> m_statusItem;
    StatusItemController m_statusController;
    // What the item, the popover's menu and a second launch ask for.
    SettingsWindow m_settingsWindow;
    PopoverWindow m_popover;
};

} // namespace

int main(int argc, char** argv)
{
    ProcessHardening::applyAtStart();
    // Started by an update in its swap mode, the executable replaces the installed copy and builds no app.
    if (const std::optional<int> swapped = Swapper::runIfAsked(argc, argv)) {
        return *swapped;
    }
    // On a Wayland session the app runs through XWayland where it can, so the popover can be placed.
    QByteArrayList arguments = DesktopSession::fromEnvironment().qtArguments(QByteArrayList(argv, argv + argc));
    std::vector<char*> qtArgv;
    for (QByteArray& argument : arguments) {
        qtArgv.push_back(argument.data());
    }
    qtArgv.push_back(nullptr);
    int qtArgc = int(arguments.size());
    QApplication app(qtArgc, qtArgv.data());
    const QString appID = QString::fromLatin1(build::appID);
    Logging::install(appID);
    QApplication::setApplicationName(QStringLiteral("Pelorin"));
    QApplication::setApplicationVersion(QString::fromLatin1(build::version));
    QGuiApplication::setDesktopFileName(appID);
    // An accessory app: closing Settings or the popover never ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    PelorinBrandMark::ensureResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/app.pelorin.helper.svg")));

    // A second launch only asks the running copy to come forward.
    auto [outcome, instance] = SingleInstance::claim(appID);
    if (outcome == SingleInstance::Outcome::secondary) {
        return 0;
    }

    SettingsStore& settings = SettingsStore::standard();
    HelperApplication helper(settings, appID);
    StatusItem& statusItem = helper.statusItem();
    const std::function<void()> openSettings = helper.openSettings();
    QObject::connect(&statusItem, &StatusItem::activated, &app,
                     [&helper](std::optional<QPoint> anchorNativePixels, std::optional<QRect> iconGeometry) {
                         helper.togglePopover(anchorNativePixels, iconGeometry);
                     });
    QObject::connect(&statusItem, &StatusItem::openRequested, &app, [&helper] { helper.showPopover(); });
    QObject::connect(&statusItem, &StatusItem::settingsRequested, &app, openSettings);
    QObject::connect(&statusItem, &StatusItem::quitRequested, &app, HelperApplication::quit());
    QObject::connect(instance.get(), &SingleInstance::activationRequested, &app, [&] {
        // With a panel the popover comes forward; without one, the Settings window.
        if (statusItem.form() == StatusItem::Form::none) {
            openSettings();
        } else {
            helper.showPopover();
        }
    });

#ifdef PELORIN_TEST_HOOKS
    // scripts/measure times the start: the wall-clock time of the first dashboard, once.
    if (qEnvironmentVariable("PELORIN_TEST_REPORT_FIRST_DASHBOARD") == QLatin1String("1")) {
        AppModel* model = &helper.model();
        auto reported = std::make_shared<QMetaObject::Connection>();
        *reported = QObject::connect(model, &AppModel::snapshotChanged, &app, [model, reported] {
            if (model->snapshot()) {
                std::fprintf(stderr, "first-dashboard %lld\n",
                             static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
                std::fflush(stderr);
                QObject::disconnect(*reported);
            }
        });
    }
#endif

    // The contract test reads what the app shows from a file it names; off otherwise, and absent
    // without the test hooks.
    WidgetTreeDump::startIfAsked(&app);

    // The move offer (and the update's housekeeping) runs on a later turn, after launching.
    QTimer::singleShot(0, &app, [&settings] { InstallLocation::offerMoveIfNeeded(settings); });

    return app.exec();
}
