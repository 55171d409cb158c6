/*
 * Drives the general settings pane through its own widgets and checks what the widgets show, what
 * stored() reads back and, in places, what the model holds. Each test makes the preview model
 * first and then opens the pane, so the preferences it starts with are in place before the widgets
 * are read. The launch at login tests work on the autostart entry under the fixture's config
 * folder, and break it by putting a file in the folder's place. The update tests push each status
 * into the model by hand and count the clicks that reach the fixture's update object.
 */
#include "settings/GeneralSettingsPane.h"

#include "client/ClientIdentity.h"
#include "platform/LaunchAtLogin.h"
#include "settings/SettingsCaption.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsSegmentedPicker.h"
#include "settings/SettingsSwitch.h"
#include "settings/UpdateRow.h"
#include "shared/Spinner.h"
#include "support/CapturingLog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

namespace pelorin::test {
namespace {

class GeneralSettingsPaneTest : public SettingsFixture
{
protected:
    // The reference belongs to the window's view, so it must not be used once the window has been
    // reset.
    GeneralSettingsPane& openGeneral()
    {
        openOn(SettingsView::Pane::general);
        return *window->view()->generalPane();
    }

    // Acts as a user's choice from the list. Qt emits activated() only for user interaction, not
    // for setCurrentIndex(), so the signal is sent by hand, after the index is set, so that a slot
    // reading the picker sees the new entry.
    static void choose(QComboBox* picker, const QString& title)
    {
        const int index = picker->findText(title);
        // findText() gives -1 for a title the picker lacks. The assertion leaves this helper only:
        // the calling test goes on with the old choice.
        ASSERT_GE(index, 0) << title.toStdString();
        picker->setCurrentIndex(index);
        Q_EMIT picker->activated(index);
        drainEvents();
    }
};

TEST_F(GeneralSettingsPaneTest, MenuBarModePeriodAndRefreshAreStoredAtOnce)
{
    previewModel();
    GeneralSettingsPane& general = openGeneral();
    EXPECT_EQ(general.menuBarPicker()->currentText(), QStringLiteral("Live visitors"));

    choose(general.menuBarPicker(), QStringLiteral("Per project"));
    // Both sides are checked, as a change could reach the model and still not be saved.
    EXPECT_EQ(model->preferences().menuBarDisplay, QStringLiteral("projects"));
    EXPECT_EQ(stored().menuBarDisplay, QStringLiteral("projects"));
    EXPECT_TRUE(general.menuBarCaptionLabel()->text().startsWith(
        QStringLiteral("Up to three pinned projects, each with its objective figure. An amber dot")));

    general.periodPicker()->segment(QStringLiteral("7d"))->click();
    drainEvents();
    EXPECT_EQ(stored().dashboardRange, QStringLiteral("7d"));
    EXPECT_EQ(general.periodPicker()->currentTag(), QStringLiteral("7d"));

    choose(general.refreshPicker(), QStringLiteral("30 minutes"));
    // Stored in seconds: 30 minutes is 30 * 60 = 1800.
    EXPECT_EQ(stored().refreshInterval, 1800);
    EXPECT_EQ(model->preferences().refreshInterval, 1800);
    const QStringList refreshTitles = {QStringLiteral("1 minute"), QStringLiteral("5 minutes"),
                                       QStringLiteral("15 minutes"), QStringLiteral("30 minutes")};
    // Compared by index, so the order of the intervals counts as well as their wording.
    for (int i = 0; i < refreshTitles.size(); ++i) {
        EXPECT_EQ(general.refreshPicker()->itemText(i), refreshTitles.at(i));
    }
}

TEST_F(GeneralSettingsPaneTest, AnUnknownStoredModeShowsLiveVisitors)
{
    AppPreferences preferences = this->preferences();
    // A mode the picker has no entry for. Picker and caption must both fall back to the same mode,
    // rather than leave the picker blank or the two in disagreement.
    preferences.menuBarDisplay = QStringLiteral("sparkline");
    previewModel({}, preferences);
    GeneralSettingsPane& general = openGeneral();
    EXPECT_EQ(general.menuBarPicker()->currentText(), QStringLiteral("Live visitors"));
    EXPECT_TRUE(general.menuBarCaptionLabel()->text().startsWith(QStringLiteral("Visitors online across")));
}

TEST_F(GeneralSettingsPaneTest, TheLoginSwitchReflectsTheAutostartEntry)
{
    previewModel();
    QDir(config.path()).mkpath(QStringLiteral("autostart"));
    // Written before the pane is opened, so the first check shows what the pane read from disk and
    // not the result of a click.
    LaunchAtLogin::setEnabled(true, QStringLiteral("/opt/pelorin-helper/bin/pelorin-helper"));
    GeneralSettingsPane& general = openGeneral();
    EXPECT_TRUE(general.loginSwitch()->isChecked());

    general.loginSwitch()->click();
    // Switching off removes the entry file itself.
    EXPECT_FALSE(QFile::exists(LaunchAtLogin::entryPath()));
    EXPECT_FALSE(general.loginSwitch()->isChecked());
    EXPECT_FALSE(general.loginErrorCaption()->isVisible());

    general.loginSwitch()->click();
    EXPECT_TRUE(LaunchAtLogin::isEnabled());
    EXPECT_TRUE(general.loginSwitch()->isChecked());

    // Changed elsewhere while hidden: read again when the pane shows.
    window->view()->close();
    QFile::remove(LaunchAtLogin::entryPath());
    open(SettingsView::Pane::general);
    // The reference taken before the close is used again here, so this relies on the view keeping
    // the same pane when it is closed and shown again.
    EXPECT_FALSE(general.loginSwitch()->isChecked());
}

TEST_F(GeneralSettingsPaneTest, AnAutostartEntryThatCannotBeWrittenShowsTheErrorAndTheSwitchGoesBack)
{
    previewModel();
    // A file where the folder should be: the entry cannot be made.
    QFile blocker(config.filePath(QStringLiteral("autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    GeneralSettingsPane& general = openGeneral();
    general.loginSwitch()->click();
    // The click had turned the switch on. When the write fails, the pane has to put the switch
    // back as well as its own launchAtLogin() value, or the two would disagree.
    EXPECT_FALSE(general.loginSwitch()->isChecked());
    EXPECT_FALSE(general.launchAtLogin());
    // Asserted, not just expected, because the optional error is dereferenced below.
    ASSERT_TRUE(general.launchAtLoginError());
    EXPECT_FALSE(general.launchAtLoginError()->isEmpty());
    EXPECT_TRUE(general.loginErrorCaption()->isVisible());
    EXPECT_TRUE(general.loginErrorCaption()->isWarning());
    EXPECT_EQ(general.loginErrorCaption()->text(), *general.launchAtLoginError());

    // The error stays until a change succeeds.
    QFile::remove(blocker.fileName());
    // Nothing stands at the autostart path any more, so this click has to make the folder as well
    // as the entry.
    general.loginSwitch()->click();
    EXPECT_TRUE(general.loginSwitch()->isChecked());
    EXPECT_FALSE(general.loginErrorCaption()->isVisible());
}

TEST_F(GeneralSettingsPaneTest, AnAutostartEntryThatCannotBeWrittenIsLoggedOncePerNewFailure)
{
    previewModel();
    const QString autostart = config.filePath(QStringLiteral("autostart"));
    // Puts a file where the autostart folder belongs. On the second call the folder exists from
    // the successful write, so it is removed first; on the first call there may be nothing to
    // remove. The file is closed when the lambda ends.
    const auto block = [&] {
        QDir(autostart).removeRecursively();
        QFile blocker(autostart);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    };
    block();
    GeneralSettingsPane& general = openGeneral();
    CapturingLog log{{QStringLiteral("pelorin.settings")}};
    // The same failure again says nothing new; after the entry was written, it is said again.
    general.loginSwitch()->click();
    general.loginSwitch()->click();
    QFile::remove(autostart);
    general.loginSwitch()->click();
    // Without a successful write in between, the last failure would count as a repeat and not be
    // logged, so the test stops here if the write did not happen.
    ASSERT_TRUE(general.loginSwitch()->isChecked());
    // Switches off again, so that the click after block() is once more an attempt to switch on.
    general.loginSwitch()->click();
    block();
    general.loginSwitch()->click();
    ASSERT_TRUE(general.launchAtLoginError());

    const QStringList lines = log.messages();
    // Five clicks give two lines: the first fails and is logged, the second fails the same way in
    // silence, the third writes the entry, the fourth removes it, and the fifth fails anew and is
    // logged.
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("turning launch at login on failed: "))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], lines[0]);
}

TEST_F(GeneralSettingsPaneTest, TheHotKeyWarningShowsWhileTheSwitchIsOnAndTheKeyIsMissing)
{
    previewModel();
    GeneralSettingsPane& general = openGeneral();
    EXPECT_EQ(general.hotKeySwitch()->text(), QStringLiteral("Open with Alt+Space from any app"));
    EXPECT_TRUE(general.hotKeySwitch()->isChecked());
    EXPECT_FALSE(general.hotKeyWarningCaption()->isVisible());

    // The switch is still on and untouched: the caption has to follow the model's report alone.
    model->setAskNimbraShortcut(QString(), GlobalHotKey::Unavailability::noGlobalKeys);
    drainEvents();
    EXPECT_TRUE(general.hotKeyWarningCaption()->isVisible());
    // The offscreen display offers no global keys.
    EXPECT_EQ(
        general.hotKeyWarningCaption()->text(),
        QStringLiteral("This desktop does not let apps use global keys. Ask Nimbra stays available from the popover."));

    // The test does not report the key as available again, so it is the switch being off that must
    // hide the warning.
    general.hotKeySwitch()->click();
    drainEvents();
    EXPECT_FALSE(stored().askNimbraShortcutEnabled);
    EXPECT_FALSE(general.hotKeyWarningCaption()->isVisible());
}

TEST_F(GeneralSettingsPaneTest, TheUpdateRowFollowsTheUpdateState)
{
    previewModel();
    GeneralSettingsPane& general = openGeneral();
    UpdateRow* row = general.updateRow();
    EXPECT_EQ(row->versionText(), QStringLiteral("Pelorin Helper ") + ClientIdentity::version());

    // Checks the whole row from two strings. An empty button means work in progress: spinner
    // shown, both buttons hidden. "Check Now" means only the check button shows. Any other text,
    // such as "Download", means the install button shows and bears that text. Events are drained
    // first, so a call can directly follow a model change.
    const auto shows = [&](const QString& detail, const QString& button) {
        drainEvents();
        EXPECT_EQ(row->detailText(), detail);
        const bool progress = button.isEmpty();
        EXPECT_EQ(row->spinner()->isVisible(), progress) << detail.toStdString();
        EXPECT_EQ(row->checkButton()->isVisible(), button == QStringLiteral("Check Now")) << detail.toStdString();
        EXPECT_EQ(row->installButton()->isVisible(), !progress && button != QStringLiteral("Check Now"));
        if (row->installButton()->isVisible()) {
            EXPECT_EQ(row->installButton()->text(), button);
        }
    };
    shows(QStringLiteral("Checks for a new version a few times a day."), QStringLiteral("Check Now"));
    row->checkButton()->click();
    // The click only has to reach the update object. The statuses that would follow from a real
    // check are set by hand below.
    EXPECT_EQ(update.checked, 1);
    model->setUpdateStatus(UpdateStatus::checking());
    shows(QStringLiteral("Checking\u2026"), QString());
    model->setUpdateStatus(UpdateStatus::upToDate(QDateTime(QDate(2026, 12, 17), QTime(10, 5))));
    // The space before AM is U+202F, a narrow no-break space; an ordinary space would not match.
    shows(QStringLiteral("Up to date. Checked at 10:05\u202fAM."), QStringLiteral("Check Now"));
    model->setUpdateStatus(UpdateStatus::failed(QStringLiteral("The release list could not be read.")));
    shows(QStringLiteral("The release list could not be read."), QStringLiteral("Check Now"));

    ReleaseManifest release;
    release.version = QStringLiteral("2.0.1");
    // The failed status was set just before and is not cleared by the test, so the offered release
    // must take the row over from the error text.
    model->setAvailableUpdate(release);
    // This copy cannot replace itself: the release is offered as a download, which the plug's
    // install opens.
    shows(QStringLiteral("Version 2.0.1 is available."), QStringLiteral("Download"));
    row->installButton()->click();
    EXPECT_EQ(update.installed, 1);
    update.installs = true;
    // The same release is offered once more after the update object says it can install, and the
    // label changes from "Download" to "Update Now".
    model->setAvailableUpdate(release);
    shows(QStringLiteral("Version 2.0.1 is available."), QStringLiteral("Update Now"));
    row->installButton()->click();
    EXPECT_EQ(update.installed, 2);
    // Still one: neither press of the install button may start a check.
    EXPECT_EQ(update.checked, 1);
    model->setUpdateStatus(UpdateStatus::installing());
    // The release is still on offer, yet running work comes first and hides its button.
    shows(QStringLiteral("Installing. The app reopens by itself."), QString());
}

// Check Now and Update Now (or Download) give way to a spinner while their work runs: the pane holds
// the focus meanwhile, and gives it to the row's button when one comes back.
TEST_F(GeneralSettingsPaneTest, TheUpdateRowsButtonGetsTheFocusBackWhenTheWorkEnds)
{
    previewModel();
    GeneralSettingsPane& general = openGeneral();
    UpdateRow* row = general.updateRow();
    // Qt gives keyboard focus to widgets of the active window, so the focus checks below mean
    // nothing until the window is active.
    ASSERT_TRUE(waitUntil([&] { return general.isActiveWindow(); }));
    ReleaseManifest release;
    release.version = QStringLiteral("2.0.1");
    struct Case
    {
        const char* name;
        // Check Now, or the release's Update Now.
        bool check;
        // Whether a release is on offer when the work ends. For a check it turns up during the
        // work; for Update Now it is there from the start.
        bool offered;
        UpdateStatus ended;
        // The button expected to have the focus at the end. It need not be the one pressed: a
        // check that finds a release ends on the install button.
        QPushButton* back;
    };
    const Case cases[] = {
        {"Check Now, up to date", true, false, UpdateStatus::upToDate(QDateTime(QDate(2026, 12, 17), QTime(10, 5))),
         row->checkButton()},
        {"Check Now, a release found", true, true, UpdateStatus::upToDate(QDateTime(QDate(2026, 12, 17), QTime(10, 6))),
         row->installButton()},
        {"Update Now, failed", false, true, UpdateStatus::failed(QStringLiteral("The download failed.")),
         row->installButton()},
    };
    update.installs = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts by undoing the one before: a check needs no release on offer, or the
        // install button would stand in place of Check Now. The optional is spelt out so that both
        // branches share a type.
        model->setAvailableUpdate(c.check ? std::nullopt : std::optional<ReleaseManifest>(release));
        model->setUpdateStatus(UpdateStatus::idle());
        drainEvents();
        QPushButton* pressed = c.check ? row->checkButton() : row->installButton();
        ASSERT_TRUE(pressed->isVisible());
        // The button is focused and pressed from the keyboard, as the focus has to be on it before
        // it is hidden.
        pressed->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pressed, Qt::Key_Space);
        model->setUpdateStatus(c.check ? UpdateStatus::checking() : UpdateStatus::installing());
        drainEvents();
        ASSERT_FALSE(pressed->isVisible());
        // Qt passes the focus along to another widget when the focused one is hidden, so the pane
        // has to take it on purpose.
        EXPECT_EQ(QApplication::focusWidget(), &general) << "held by the pane";
        if (c.offered) {
            // Set before the closing status, so that the install button is already the right one
            // when the spinner goes.
            model->setAvailableUpdate(release);
        }
        model->setUpdateStatus(c.ended);
        drainEvents();
        EXPECT_EQ(QApplication::focusWidget(), c.back);
    }
}

} // namespace
} // namespace pelorin::test
