#pragma once

#include "app/AppPreferences.h"
#include "settings/SettingsPane.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <functional>

namespace pelorin {

class HourPicker;
class NotificationPermission;
class SettingsCaption;
class SettingsSection;
class SettingsSwitch;

// The Notifications tab: the master switch, the groups, the morning digest and quiet hours. It
// writes the model's preferences record itself; switching notifications on first asks `permission`
// whether notifications can be shown at all (none: no way to ask, which counts as refused).
class NotificationSettingsPane final : public SettingsPane
{
    Q_OBJECT

public:
    // The seven notification settings, taken from the stored record for one change.
    struct Draft
    {
        bool enabled = false;
        QSet<QString> disabledGroups;
        bool quietHoursEnabled = false;
        int quietHoursStart = 0;
        int quietHoursEnd = 0;
        bool digestEnabled = false;
        int digestHour = 0;

        bool operator==(const Draft&) const = default;

        static Draft of(const AppPreferences& preferences);
        // Writes the draft into `preferences` with `enabled` as the master switch and the hours
        // clamped to 0...23.
        void writeInto(AppPreferences& preferences, bool enabled) const;
    };

    // The group rows: raw names in the order of the settings, and their labels.
    static const QStringList& groupNames();
    static QString groupLabel(const QString& rawName);
    // The caption under the quiet hours.
    static QString quietHoursCaption(bool digestEnabled);
    static QString serviceMissingWarning();

    NotificationSettingsPane(AppModel& model, NotificationPermission* permission, QWidget* parent = nullptr);

    // Takes a draft from the stored record, lets `change` modify it and starts writing it; the
    // write waits for the permission answer when notifications are switched on from off.
    void apply(const std::function<void(Draft&)>& change);

    SettingsSwitch* enabledSwitch() const { return m_enabled; }
    SettingsCaption* deniedWarning() const { return m_denied; }
    SettingsSwitch* groupSwitch(const QString& rawName) const { return m_groups.value(rawName); }
    SettingsSwitch* digestSwitch() const { return m_digest; }
    HourPicker* digestHourPicker() const { return m_digestHour; }
    SettingsSwitch* quietHoursSwitch() const { return m_quietHours; }
    HourPicker* quietStartPicker() const { return m_quietStart; }
    HourPicker* quietEndPicker() const { return m_quietEnd; }
    SettingsCaption* quietHoursCaptionLabel() const { return m_quietCaption; }
    QList<SettingsSection*> dependentSections() const { return {m_groupSection, m_digestSection, m_quietSection}; }

protected:
    void refresh() override;

private:
    static QCoro::Task<void> write(QPointer<NotificationSettingsPane> self, QPointer<AppModel> model,
                                   NotificationPermission* permission, Draft draft);

    NotificationPermission* m_permission;
    SettingsSwitch* m_enabled;
    SettingsCaption* m_denied;
    SettingsSection* m_groupSection;
    QMap<QString, SettingsSwitch*> m_groups;
    SettingsSection* m_digestSection;
    SettingsSwitch* m_digest;
    HourPicker* m_digestHour;
    QWidget* m_digestHourRow;
    SettingsSection* m_quietSection;
    SettingsSwitch* m_quietHours;
    HourPicker* m_quietStart;
    HourPicker* m_quietEnd;
    QWidget* m_quietStartRow;
    QWidget* m_quietEndRow;
    SettingsCaption* m_quietCaption;
};

} // namespace pelorin
