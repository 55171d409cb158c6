#pragma once

#include "settings/SettingsSymbol.h"

#include <QWidget>

class QTabWidget;

namespace pelorin {

class AppModel;
class AccountSettingsPane;
class GeneralSettingsPane;
class NotificationPermission;
class NotificationSettingsPane;
class ProjectSettingsPane;
class SettingsPane;
class UpdateFeature;

// The Settings window: the four panes as tabs. Settings take effect at once, so there is no save
// or cancel button. A plain top-level widget (not a dialog: Return in a field presses nothing);
// closing it hides it, and the app does not quit with it.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    enum class Pane
    {
        general,
        notifications,
        projects,
        account,
    };
    Q_ENUM(Pane)

    static QString title(Pane pane);
    static SettingsSymbol symbol(Pane pane);
    // The pane a new or hidden window opens on.
    static Pane initialPane(bool needsSignIn);
    // The window's identifier: the opener finds the window by it.
    static QString identifier();

    // `permission` is asked when notifications are switched on (none: no way to ask); `update` runs
    // the update row's buttons (none: they do nothing).
    SettingsView(AppModel& model, NotificationPermission* permission, Pane pane, UpdateFeature* update = nullptr,
                 QWidget* parent = nullptr);

    Pane pane() const;
    void setPane(Pane pane);

    QTabWidget* tabs() const { return m_tabs; }
    GeneralSettingsPane* generalPane() const { return m_general; }
    NotificationSettingsPane* notificationsPane() const { return m_notifications; }
    ProjectSettingsPane* projectsPane() const { return m_projects; }
    AccountSettingsPane* accountPane() const { return m_account; }
    SettingsPane* paneWidget(Pane pane) const;
    // Fits the window's height to the shown pane, within the screen unless `withinScreen` is false.
    void fitToPane(bool withinScreen = true);

    static constexpr int fixedWidth = 520;

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateTabIcons();

    AppModel& m_model;
    QTabWidget* m_tabs;
    GeneralSettingsPane* m_general;
    NotificationSettingsPane* m_notifications;
    ProjectSettingsPane* m_projects;
    AccountSettingsPane* m_account;
};

} // namespace pelorin
