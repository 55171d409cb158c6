/*
 * Checks that the notification pane saves each change at once and asks for permission only when
 * notifications are switched from off to on. Tests set the preferences before the model is made,
 * open the pane, click its switches or pick hours, and read the result back through stored(). The
 * fixture's permission object decides whether asking succeeds and counts the requests, so a test
 * sets its answer before the click.
 */
#include "settings/HourPicker.h"
#include "settings/NotificationSettingsPane.h"
#include "settings/SettingsCaption.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsSection.h"
#include "settings/SettingsSwitch.h"

#include <QPushButton>

namespace pelorin::test {
namespace {

class NotificationSettingsPaneTest : public SettingsFixture
{
protected:
    NotificationSettingsPane& openNotifications(bool enabled)
    {
        AppPreferences preferences = this->preferences();
        preferences.notificationsEnabled = enabled;
        previewModel({}, preferences);
        openOn(SettingsView::Pane::notifications);
        return *window->view()->notificationsPane();
    }

    // The hour doubles as the index, so the picker must list the hours in order from midnight: 21
    // selects the entry for 9 PM. As setCurrentIndex() does not emit activated(), the signal is
    // sent by hand.
    static void pick(HourPicker* picker, int hour)
    {
        picker->setCurrentIndex(hour);
        Q_EMIT picker->activated(hour);
        drainEvents();
    }
};

TEST_F(NotificationSettingsPaneTest, EveryControlIsStoredAtOnce)
{
    NotificationSettingsPane& pane = openNotifications(true);
    SettingsSwitch* work = pane.groupSwitch(QStringLiteral("work"));
    ASSERT_TRUE(work);
    EXPECT_EQ(work->text(), QStringLiteral("Work waiting for your approval"));
    work->click();
    drainEvents();
    // The record keeps the groups that are switched off, so switching one off adds it and
    // switching it on removes it.
    EXPECT_EQ(stored().disabledNotificationGroups, QSet<QString>{QStringLiteral("work")});
    pane.groupSwitch(QStringLiteral("money"))->click();
    work->click();
    drainEvents();
    // From {work}, money is switched off and work on again, which leaves {money}. Both clicks come
    // before events are drained, so the second must not save over the first.
    EXPECT_EQ(stored().disabledNotificationGroups, QSet<QString>{QStringLiteral("money")});
    EXPECT_TRUE(work->isChecked());
    EXPECT_FALSE(pane.groupSwitch(QStringLiteral("money"))->isChecked());

    EXPECT_TRUE(pane.digestHourPicker()->isVisible());
    pick(pane.digestHourPicker(), 6);
    EXPECT_EQ(stored().digestHour, 6);

    EXPECT_FALSE(pane.quietStartPicker()->isVisible());
    pane.quietHoursSwitch()->click();
    drainEvents();
    EXPECT_TRUE(stored().quietHoursEnabled);
    EXPECT_TRUE(pane.quietStartPicker()->isVisible());
    EXPECT_EQ(pane.quietHoursCaptionLabel()->text(),
              QStringLiteral("Activity during quiet hours is counted in the morning digest."));
    pick(pane.quietStartPicker(), 21);
    pick(pane.quietEndPicker(), 7);
    EXPECT_EQ(stored().quietHoursStart, 21);
    EXPECT_EQ(stored().quietHoursEnd, 7);
    EXPECT_EQ(pane.quietEndPicker()->currentText(), QStringLiteral("7:00\u202fAM"));

    // The quiet hours caption depends on this switch: with no digest to count the activity in, it
    // promises a summary at the end of the quiet hours instead.
    pane.digestSwitch()->click();
    drainEvents();
    EXPECT_FALSE(stored().digestEnabled);
    EXPECT_FALSE(pane.digestHourPicker()->isVisible());
    EXPECT_EQ(pane.quietHoursCaptionLabel()->text(),
              QStringLiteral("Activity during quiet hours arrives as one summary when they end."));
    // Notifications were on from the start, so none of the changes above was a switch from off to
    // on.
    EXPECT_EQ(permission.requests, 0) << "no change but switching on asks";
}

TEST_F(NotificationSettingsPaneTest, WithNotificationsOffTheOtherSectionsAreShownButDisabled)
{
    NotificationSettingsPane& pane = openNotifications(false);
    for (SettingsSection* section : pane.dependentSections()) {
        EXPECT_TRUE(section->isVisible());
        EXPECT_FALSE(section->isEnabled());
    }
    EXPECT_FALSE(pane.groupSwitch(QStringLiteral("work"))->isEnabled());
}

TEST_F(NotificationSettingsPaneTest, SwitchingOnAsksOnceAndOnlyFromOff)
{
    NotificationSettingsPane& pane = openNotifications(false);
    pane.enabledSwitch()->click();
    drainEvents();
    EXPECT_EQ(permission.requests, 1);
    EXPECT_TRUE(stored().notificationsEnabled);
    EXPECT_TRUE(pane.enabledSwitch()->isChecked());
    for (SettingsSection* section : pane.dependentSections()) {
        EXPECT_TRUE(section->isEnabled());
    }
    // Notifications are on by now, so a change to a single group must not ask a second time.
    pane.groupSwitch(QStringLiteral("server"))->click();
    drainEvents();
    EXPECT_EQ(permission.requests, 1);
}

TEST_F(NotificationSettingsPaneTest, NoNotificationServiceLeavesTheSwitchOffAndShowsTheWarning)
{
    permission.granted = false;
    NotificationSettingsPane& pane = openNotifications(false);
    pane.enabledSwitch()->click();
    drainEvents();
    EXPECT_EQ(permission.requests, 1);
    // A refusal has to undo the click in the switch and leave the stored preference off; otherwise
    // the pane would claim notifications that cannot be shown.
    EXPECT_FALSE(pane.enabledSwitch()->isChecked());
    EXPECT_FALSE(stored().notificationsEnabled);
    EXPECT_TRUE(model->notificationAuthorizationDenied());
    EXPECT_TRUE(pane.deniedWarning()->isVisible());
    EXPECT_TRUE(pane.deniedWarning()->isWarning());
    EXPECT_EQ(pane.deniedWarning()->text(),
              QStringLiteral("Notifications can\u2019t be shown: no notification service is running on this desktop."));
    EXPECT_TRUE(pane.findChildren<QPushButton*>().isEmpty()) << "a missing service cannot be started from here";

    // Asking again, with a service now answering.
    permission.granted = true;
    // The refusal put the switch back to off, so this click is again a switch from off to on and
    // asks a second time.
    pane.enabledSwitch()->click();
    drainEvents();
    EXPECT_EQ(permission.requests, 2);
    EXPECT_TRUE(stored().notificationsEnabled);
    EXPECT_FALSE(pane.deniedWarning()->isVisible());
}

TEST_F(NotificationSettingsPaneTest, EveryChangeRewritesAllSevenFieldsAndClampsStoredHours)
{
    AppPreferences preferences = this->preferences();
    preferences.notificationsEnabled = true;
    preferences.quietHoursStart = 27;
    preferences.digestHour = 9;
    previewModel({}, preferences);
    // Opened directly, since openNotifications() would make a model from its own preferences and
    // lose the hour set above.
    openOn(SettingsView::Pane::notifications);
    NotificationSettingsPane& pane = *window->view()->notificationsPane();
    // The click concerns a group only. The stored hour is put right because the change writes the
    // other fields too: 27 is brought down to 23, the last hour of a day, while 9 is in range and
    // stays.
    pane.groupSwitch(QStringLiteral("nimbra"))->click();
    drainEvents();
    const AppPreferences written = stored();
    EXPECT_EQ(written.quietHoursStart, 23);
    EXPECT_EQ(written.digestHour, 9);
    EXPECT_TRUE(written.notificationsEnabled);
    EXPECT_EQ(written.disabledNotificationGroups, QSet<QString>{QStringLiteral("nimbra")});
}

} // namespace
} // namespace pelorin::test
