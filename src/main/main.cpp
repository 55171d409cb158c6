// The Pelorin Helper: a status item with live figures, a popover, notifications and a Settings
// window around the one app model.
#include "app/AppModel.h"
#include "core/BuildConfig.h"
#include "core/BuildVersion.h"
#include "main/HelperApplication.h"
#include "platform/DesktopSession.h"
#include "platform/Logging.h"
#include "platform/ProcessHardening.h"
#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"
#include "platform/StatusItem.h"
#include "shared/PelorinBrandMark.h"
#include "update/InstallLocation.h"
#include "update/Swapper.h"
#ifdef PELORIN_TEST_HOOKS
#include "main/WidgetTreeDump.h"
#endif

#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

using namespace pelorin;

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

    // The contract test reads what the app shows from a file it names; off otherwise.
    WidgetTreeDump::startIfAsked(&app);
#endif

    // The move offer (and the update's housekeeping) runs on a later turn, after launching.
    QTimer::singleShot(0, &app, [&settings] { InstallLocation::offerMoveIfNeeded(settings); });

    return app.exec();
}
