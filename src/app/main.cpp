// The Pelorin Helper: a status item with live figures, a popover, notifications and a Settings
// window around the one app model.
#include "app/AppModel.h"
#include "app/AppPreferences.h"
#include "app/PelorinBrandMark.h"
#include "core/BuildConfig.h"
#include "core/Clock.h"
#include "notifications/ActivityNotifier.h"
#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"
#include "platform/StatusItem.h"
#include "platform/URLOpener.h"
#include "popover/PopoverWindow.h"
#include "popover/PopoverWindowSource.h"
#include "settings/SettingsWindow.h"
#include "statusitem/StatusItemController.h"
#include "update/InstallLocation.h"

#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <memory>

using namespace pelorin;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString appID = QString::fromLatin1(build::appID);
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
    AppModel::Environment environment{settings};
    // The desktop's notification service: it posts, routes the user's answers and tells the model
    // whether notifications can be shown at all.
    auto notifier = std::make_shared<ActivityNotifier>(settings, Clock::system(), ActivityNotifier::CenterFactory{},
                                                       [](const QUrl& url) { URLOpener::system().open(url); });
    environment.notifier = notifier;
    environment.notificationPermission = &notifier->permission();
    AppModel model(AppPreferences::load(settings), environment, /*startsAutomatically=*/true);

    std::unique_ptr<StatusItem> statusItem = StatusItem::createSystem(appID);
    StatusItemController statusController(*statusItem, model);

    // What the item, the popover's menu and a second launch ask for.
    SettingsWindow settingsWindow(model);
    const auto openSettings = [&settingsWindow] { settingsWindow.open(); };
    const auto quit = [] { QCoreApplication::exit(0); };
    PopoverWindow popover(PopoverWindowSource::fromAppModel(&model), SettingsMenu::Hooks{openSettings, quit},
                          model.clock(), model.timers());
    const auto togglePopover = [&popover](std::optional<QPoint> anchorNativePixels, std::optional<QRect> iconGeometry) {
        popover.toggle(anchorNativePixels, iconGeometry);
    };
    const auto showPopover = [&popover] { popover.showAt(std::nullopt); };
    QObject::connect(statusItem.get(), &StatusItem::activated, &app, togglePopover);
    QObject::connect(statusItem.get(), &StatusItem::openRequested, &app, showPopover);
    QObject::connect(statusItem.get(), &StatusItem::settingsRequested, &app, openSettings);
    QObject::connect(statusItem.get(), &StatusItem::quitRequested, &app, quit);
    QObject::connect(instance.get(), &SingleInstance::activationRequested, &app, [&] {
        // With a panel the popover comes forward; without one, the Settings window.
        if (statusItem->form() == StatusItem::Form::none) {
            openSettings();
        } else {
            showPopover();
        }
    });

    // scripts/measure times the start: the wall-clock time of the first dashboard, once.
    if (qEnvironmentVariable("PELORIN_REPORT_FIRST_DASHBOARD") == QLatin1String("1")) {
        auto reported = std::make_shared<QMetaObject::Connection>();
        *reported = QObject::connect(&model, &AppModel::snapshotChanged, &app, [&model, reported] {
            if (model.snapshot()) {
                std::fprintf(stderr, "first-dashboard %lld\n",
                             static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
                std::fflush(stderr);
                QObject::disconnect(*reported);
            }
        });
    }

    // The move offer (and the update's housekeeping) runs on a later turn, after launching.
    QTimer::singleShot(0, &app, [&settings] { InstallLocation::offerMoveIfNeeded(settings); });

    return app.exec();
}
