#pragma once

#include "platform/GlobalHotKey.h"
#include "settings/SettingsPane.h"

#include <QStringList>
#include <optional>

class QComboBox;

namespace pelorin {

class SettingsCaption;
class SettingsSegmentedPicker;
class SettingsSwitch;
class UpdateFeature;
class UpdateRow;

// The General tab: opening at login, what the menu bar shows, the dashboard's period and refresh
// period, the assistant's hot key, and the app's updates.
class GeneralSettingsPane final : public SettingsPane
{
    Q_OBJECT

public:
    // The menu-bar modes as offered: stored text and picker row, in order.
    static const QStringList& menuBarModes();
    static QString menuBarModeTitle(const QString& mode);
    // The stored text when it is one of the modes, else "live".
    static QString shownMenuBarMode(const QString& stored);
    // The caption under the picker: the shown mode's sentence and the amber-dot sentence.
    static QString menuBarCaption(const QString& stored);
    // The hot-key switch's title with the keys the desktop reports (the asked-for keys while none are).
    static QString hotKeyTitle(const QString& keys);
    // The warning under the hot-key switch, when one is due, saying why the key is missing.
    static std::optional<QString> hotKeyWarning(bool enabled, bool available,
                                                std::optional<GlobalHotKey::Unavailability> why);

    explicit GeneralSettingsPane(AppModel& model, UpdateFeature* update = nullptr, QWidget* parent = nullptr);

    // Registers or removes the login item, then reads its state back; a failure is kept to show.
    void updateLaunchAtLogin(bool enabled);
    bool launchAtLogin() const { return m_launchAtLogin; }
    const std::optional<QString>& launchAtLoginError() const { return m_launchAtLoginError; }

    SettingsSwitch* loginSwitch() const { return m_loginSwitch; }
    SettingsCaption* loginErrorCaption() const { return m_loginError; }
    QComboBox* menuBarPicker() const { return m_menuBar; }
    SettingsCaption* menuBarCaptionLabel() const { return m_menuBarCaption; }
    SettingsSegmentedPicker* periodPicker() const { return m_period; }
    QComboBox* refreshPicker() const { return m_refresh; }
    SettingsSwitch* hotKeySwitch() const { return m_hotKey; }
    SettingsCaption* hotKeyWarningCaption() const { return m_hotKeyWarning; }
    UpdateRow* updateRow() const { return m_updateRow; }

protected:
    void refresh() override;
    QList<QWidget*> focusAfter(QWidget* left) const override;
    void showEvent(QShowEvent* event) override;

private:
    void chooseMenuBarMode(const QString& mode);

    bool m_launchAtLogin = false;
    std::optional<QString> m_launchAtLoginError;
    // The log's line for the last failure to set the login item; empty after it was set.
    QString m_loggedLaunchAtLoginFailure;

    SettingsSwitch* m_loginSwitch;
    SettingsCaption* m_loginError;
    QComboBox* m_menuBar;
    SettingsCaption* m_menuBarCaption;
    SettingsSegmentedPicker* m_period;
    QComboBox* m_refresh;
    SettingsSwitch* m_hotKey;
    SettingsCaption* m_hotKeyWarning;
    UpdateRow* m_updateRow;
};

} // namespace pelorin
