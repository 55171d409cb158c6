/*
 * Builds the notification switches and hour pickers and turns each change by the user into a write
 * of the model's preferences. A control's signal calls apply, which copies the stored settings
 * into a Draft, changes it and hands it to the write coroutine; that may wait for a permission
 * answer before it stores anything. The stored record holds the state, not the widgets: refresh
 * sets them from it through the quiet setters.
 */
#include "settings/NotificationSettingsPane.h"

#include "app/AppModel.h"
#include "live/ActivityKind.h"
#include "platform/DetachedTask.h"
#include "platform/NotificationPermission.h"
#include "settings/HourPicker.h"
#include "settings/LogCategories.h"
#include "settings/SettingsCaption.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsSection.h"
#include "settings/SettingsSwitch.h"

#include <QLabel>
#include <algorithm>

namespace pelorin {

namespace {

constexpr int paneHeight = 620;

// Pulls an hour outside the day to the nearer end: 24 becomes 23 and -1 becomes 0.
int clampedHour(int hour)
{
    return std::clamp(hour, 0, 23);
}

} // namespace

NotificationSettingsPane::Draft NotificationSettingsPane::Draft::of(const AppPreferences& p)
{
    // The values are matched to Draft's fields by position. The two quiet hours are neighbouring
    // ints, so swapping them here or in the struct would still compile and exchange start and end.
    return Draft{p.notificationsEnabled,
                 p.disabledNotificationGroups,
                 p.quietHoursEnabled,
                 p.quietHoursStart,
                 p.quietHoursEnd,
                 p.digestEnabled,
                 p.digestHour};
}

// Changes only the notification fields of `p` and leaves the rest as they were. The master switch
// comes from `switchedOn` and not from the draft's own `enabled`, because permission may be
// refused after the draft was made.
void NotificationSettingsPane::Draft::writeInto(AppPreferences& p, bool switchedOn) const
{
    p.notificationsEnabled = switchedOn;
    p.disabledNotificationGroups = disabledGroups;
    p.quietHoursEnabled = quietHoursEnabled;
    p.quietHoursStart = clampedHour(quietHoursStart);
    p.quietHoursEnd = clampedHour(quietHoursEnd);
    p.digestEnabled = digestEnabled;
    p.digestHour = clampedHour(digestHour);
}

const QStringList& NotificationSettingsPane::groupNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (ActivityKind::NotificationGroup group : ActivityKind::allNotificationGroups()) {
            list.append(ActivityKind::rawName(group));
        }
        return list;
    }();
    return names;
}

QString NotificationSettingsPane::groupLabel(const QString& rawName)
{
    using Group = ActivityKind::NotificationGroup;
    // A raw name that gives no group gets the server label. That case breaks out to the final
    // return, which also ends the function for a value no case matches.
    switch (ActivityKind::notificationGroup(rawName).value_or(Group::server)) {
    case Group::conversions:
        return QStringLiteral("Sign-ups and objective conversions");
    case Group::money:
        return QStringLiteral("Payments, refunds and failed payments");
    case Group::sources:
        return QStringLiteral("Sources that stop or resume syncing");
    case Group::work:
        return QStringLiteral("Work waiting for your approval");
    case Group::nimbra:
        return QStringLiteral("Nimbra risk notes with an action");
    case Group::server:
        break;
    }
    return QStringLiteral("Pelorin not answering for five minutes");
}

QString NotificationSettingsPane::quietHoursCaption(bool digestEnabled)
{
    return digestEnabled ? QStringLiteral("Activity during quiet hours is counted in the morning digest.")
                         : QStringLiteral("Activity during quiet hours arrives as one summary when they end.");
}

QString NotificationSettingsPane::serviceMissingWarning()
{
    return QStringLiteral("Notifications can\u2019t be shown: no notification service is running on this desktop.");
}

NotificationSettingsPane::NotificationSettingsPane(AppModel& model, NotificationPermission* permission, QWidget* parent)
    : SettingsPane(model, paneHeight, parent), m_permission(permission)
{
    SettingsSection* master = form()->addSection();
    m_enabled = new SettingsSwitch(QStringLiteral("Allow notifications"));
    master->addRow(m_enabled);
    m_denied = new SettingsCaption(serviceMissingWarning(), true);
    master->addRow(m_denied);
    m_denied->hide();
    connect(m_enabled, &SettingsSwitch::toggled, this, [this](bool on) { apply([on](Draft& d) { d.enabled = on; }); });

    m_groupSection = form()->addSection(QStringLiteral("Notify me about"));
    // Rows are added in the order of groupNames. m_groups is a map sorted by raw name, so its own
    // order is not the order shown.
    for (const QString& name : groupNames()) {
        auto* toggle = new SettingsSwitch(groupLabel(name));
        m_groupSection->addRow(toggle);
        m_groups.insert(name, toggle);
        // `name` is copied into the slot, which outlives the loop. The inner lambda may hold it by
        // reference because apply runs the change before it returns.
        connect(toggle, &SettingsSwitch::toggled, this, [this, name](bool on) {
            apply([&name, on](Draft& d) {
                // The record lists the groups that are off, so switching on removes the name. A
                // group that is not listed, such as a newly added one, counts as on.
                if (on) {
                    d.disabledGroups.remove(name);
                } else {
                    d.disabledGroups.insert(name);
                }
            });
        });
    }

    m_digestSection = form()->addSection(QStringLiteral("Morning digest"));
    m_digest = new SettingsSwitch(QStringLiteral("Yesterday's figures every morning"));
    m_digestSection->addRow(m_digest);
    m_digestHour = new HourPicker;
    // Keeps the parent of the widget addLabelledRow returns, so that refresh can hide the row and
    // not just its picker.
    m_digestHourRow = m_digestSection->addLabelledRow(QStringLiteral("Deliver at"), m_digestHour)->parentWidget();
    connect(m_digest, &SettingsSwitch::toggled, this,
            [this](bool on) { apply([on](Draft& d) { d.digestEnabled = on; }); });
    connect(m_digestHour, &HourPicker::hourChosen, this,
            [this](int hour) { apply([hour](Draft& d) { d.digestHour = hour; }); });

    m_quietSection = form()->addSection(QStringLiteral("Quiet hours"));
    m_quietHours = new SettingsSwitch(QStringLiteral("Hold notifications overnight"));
    m_quietSection->addRow(m_quietHours);
    m_quietStart = new HourPicker;
    m_quietStartRow = m_quietSection->addLabelledRow(QStringLiteral("From"), m_quietStart)->parentWidget();
    m_quietEnd = new HourPicker;
    m_quietEndRow = m_quietSection->addLabelledRow(QStringLiteral("Until"), m_quietEnd)->parentWidget();
    m_quietCaption = new SettingsCaption;
    m_quietSection->addRow(m_quietCaption);
    connect(m_quietHours, &SettingsSwitch::toggled, this,
            [this](bool on) { apply([on](Draft& d) { d.quietHoursEnabled = on; }); });
    connect(m_quietStart, &HourPicker::hourChosen, this,
            [this](int hour) { apply([hour](Draft& d) { d.quietHoursStart = hour; }); });
    connect(m_quietEnd, &HourPicker::hourChosen, this,
            [this](int hour) { apply([hour](Draft& d) { d.quietHoursEnd = hour; }); });
}

void NotificationSettingsPane::apply(const std::function<void(Draft&)>& change)
{
    // The draft is taken afresh for each change, so it carries the other settings as they are
    // stored now. It is then moved into the coroutine, which owns it across any wait.
    Draft draft = Draft::of(model().preferences());
    change(draft);
    runDetached(write(this, &model(), m_permission, std::move(draft)), lcSettings(),
                QStringLiteral("the notification settings' save"));
}

// Static, with guarded pointers and the draft by value, because the pane or the model may be
// destroyed while the permission answer is pending.
QCoro::Task<void> NotificationSettingsPane::write(QPointer<NotificationSettingsPane> self, QPointer<AppModel> model,
                                                  NotificationPermission* permission, Draft draft)
{
    // Drops the refusal of an earlier attempt, so the warning lasts only until the next change of
    // a setting here.
    model->setNotificationAuthorizationDenied(false);
    bool switchedOn = draft.enabled;
    // Only the step from off to on asks. Switching off, or changing an hour while notifications
    // are on, goes on to the store without waiting.
    if (draft.enabled && !model->preferences().notificationsEnabled) {
        // Switching on from off: only when a notification service answers can anything be shown.
        bool granted = false;
        if (permission) {
            QCoro::Task<bool> asking = permission->request();
            granted = co_await asking;
            // Without the model there is nothing left to write to. A closed pane does not stop the
            // write; it only skips the refresh at the end.
            if (!model) {
                co_return;
            }
        }
        model->setNotificationAuthorizationDenied(!granted);
        // After a refusal the draft's other fields are still stored, but the master switch is
        // stored as off and the warning becomes due.
        switchedOn = granted;
    }
    // Read after the wait, so preferences outside the draft that changed meanwhile are kept.
    AppPreferences preferences = model->preferences();
    draft.writeInto(preferences, switchedOn);
    model->setPreferences(std::move(preferences));
    // After a refusal the switch still stands where the user put it, on, while the record says
    // off; the refresh puts it back.
    if (self) {
        self->scheduleRefresh();
    }
}

void NotificationSettingsPane::refresh()
{
    const AppPreferences& stored = model().preferences();
    m_enabled->setCheckedQuietly(stored.notificationsEnabled);
    m_denied->setVisible(model().notificationAuthorizationDenied());
    for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it) {
        // Inverted, since the record lists disabled groups and the switch shows enabled ones.
        it.value()->setCheckedQuietly(!stored.disabledNotificationGroups.contains(it.key()));
    }
    m_digest->setCheckedQuietly(stored.digestEnabled);
    m_digestHourRow->setVisible(stored.digestEnabled);
    m_digestHour->setHourQuietly(stored.digestHour);
    m_quietHours->setCheckedQuietly(stored.quietHoursEnabled);
    m_quietStartRow->setVisible(stored.quietHoursEnabled);
    m_quietEndRow->setVisible(stored.quietHoursEnabled);
    m_quietCaption->setVisible(stored.quietHoursEnabled);
    m_quietStart->setHourQuietly(stored.quietHoursStart);
    m_quietEnd->setHourQuietly(stored.quietHoursEnd);
    // The text depends on the digest and not on quiet hours, so toggling the digest changes the
    // caption in the other section.
    m_quietCaption->setCaption(quietHoursCaption(stored.digestEnabled), false);
    // With the master switch off these sections are disabled, but their controls keep showing the
    // stored values, which apply again once it is on.
    for (SettingsSection* section : dependentSections()) {
        section->setEnabled(stored.notificationsEnabled);
    }
}

} // namespace pelorin
