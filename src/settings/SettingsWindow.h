#pragma once

#include "settings/SettingsView.h"

#include <QList>
#include <QObject>
#include <memory>
#include <optional>

namespace pelorin {

class AppModel;
class NotificationPermission;
class Timer;
class TimerSource;
class UpdateFeature;

// The opener of the one Settings window of the app's life. The window is made on the first open
// and only hidden when closed. Opening it shows it on Account while sign-in is needed, else on
// General, when it is made or shown again from hidden; opening it while it is shown only brings
// it forward on the tab it has. 0.15 s after each open the window is brought forward once more,
// for desktops that place a new window only after it was first asked to be active.
class SettingsWindow : public QObject
{
    Q_OBJECT

public:
    // The settle step runs on `timers`; `permission` is asked when notifications are switched on
    // (none: no way to ask). `update` runs the update row's check and install (none: its buttons do
    // nothing); it outlives the window.
    SettingsWindow(AppModel& model, TimerSource& timers, NotificationPermission* permission,
                   UpdateFeature* update = nullptr, QObject* parent = nullptr);
    ~SettingsWindow() override;

    // `pane`, when given, is selected whatever the window's state. `userTime` is the desktop's time
    // stamp of the click that asked for the window (a tray menu's event carries one).
    void open(std::optional<SettingsView::Pane> pane = std::nullopt, std::optional<quint32> userTime = std::nullopt);

    // The window, once opened.
    SettingsView* view() const { return m_view.get(); }
    bool settlePending() const { return m_settle != nullptr; }

    // The window the settle step brings forward: the first shown window whose identifier contains
    // "Settings", else the first shown window at the normal level that can take the focus; none
    // when no window qualifies.
    static QWidget* settleTarget(const QList<QWidget*>& windows);

private:
    void settle();
    static void bringForward(QWidget& window, std::optional<quint32> userTime);

    AppModel& m_model;
    TimerSource& m_timers;
    NotificationPermission* m_permission;
    UpdateFeature* m_update;
    std::unique_ptr<SettingsView> m_view;
    std::unique_ptr<Timer> m_settle;
    std::optional<quint32> m_userTime;
};

} // namespace pelorin
