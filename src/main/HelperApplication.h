#pragma once

#include "app/AppModel.h"
#include "asknimbra/AskNimbraController.h"
#include "core/Clock.h"
#include "core/TimerSource.h"
#include "notifications/ActivityNotifier.h"
#include "notifications/NotificationController.h"
#include "platform/SettingsStore.h"
#include "platform/StatusItem.h"
#include "platform/URLOpener.h"
#include "platform/WakeMonitor.h"
#include "popover/PopoverWindow.h"
#include "popover/PopoverWindowSource.h"
#include "settings/SettingsWindow.h"
#include "statusitem/StatusItemController.h"
#include "update/UpdateController.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace pelorin {

// The application: the one model, the features around it and the windows, each handed what it
// needs. Members are made in the order they are listed and go in the reverse order, so nothing
// outlives what it was handed.
class HelperApplication
{
public:
    HelperApplication(SettingsStore& settings, const QString& appID);

    AppModel& model() { return m_model; }
    StatusItem& statusItem() { return *m_statusItem; }

    std::function<void()> openSettings();
    static std::function<void()> quit();
    void togglePopover(std::optional<QPoint> anchorNativePixels, std::optional<QRect> iconGeometry);
    void showPopover();

private:
    AppModel::Environment modelEnvironment();
    PopoverWindowSource::Features popoverFeatures();

    SettingsStore& m_settings;
    Clock& m_clock = Clock::system();
    TimerSource& m_timers = TimerSource::system();
    URLOpener& m_opener = URLOpener::system();
    // The machine's wake from sleep, for the model's live store and the update check's schedule.
    std::unique_ptr<WakeMonitor> m_wake = WakeMonitor::createSystem();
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

} // namespace pelorin
