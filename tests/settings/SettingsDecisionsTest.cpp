/*
 * Checks the choices behind the settings panes by passing plain values to their decision functions
 * and comparing the texts, symbols and flags that come back. No app model or running service is
 * involved; widgets appear just where the hour picker's items or a window's flags are the thing
 * under test. The helpers build a valid starting input, and a test then changes the one part it is
 * about, so a failure points at a single rule. Tests of several inputs keep them in a table and
 * loop over it. Locale and time zone are passed in or set and restored, so the expected texts do
 * not depend on the machine.
 */
#include "settings/AccountSettingsPane.h"
#include "settings/BrowserSignInStatus.h"
#include "settings/GeneralSettingsPane.h"
#include "settings/HourPicker.h"
#include "settings/NotificationSettingsPane.h"
#include "settings/ProjectSettingsPane.h"
#include "settings/ProjectSettingsRow.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"
#include "settings/UpdateRow.h"

#include <QImage>
#include <QSet>
#include <QTimeZone>
#include <QWidget>
#include <gtest/gtest.h>

namespace pelorin {
namespace {

using Account = AccountSettingsPane;
using SignIn = AppModel::BrowserSignInState;

// The starting point for the account tests: a token is held and the address field equals the
// stored address, so nothing counts as changed. Fields not set here keep the defaults of Inputs,
// and the tests rely on those meaning an empty token field, no connection attempt and no browser
// sign-in under way.
Account::Inputs signedIn()
{
    Account::Inputs in;
    in.hasToken = true;
    in.storedBaseURL = QStringLiteral("https://pelorin.example.com");
    in.address = in.storedBaseURL;
    return in;
}

TEST(AccountDecisions, StatusTitleFollowsTokenSessionAndStoredAddress)
{
    // The first argument says whether a token is held, the second whether a new sign-in is needed.
    // Without a token the second is ignored: false with true gives "Not signed in", not the text
    // about the ended session.
    EXPECT_EQ(Account::statusTitle(false, true, QStringLiteral("https://a.example")), QStringLiteral("Not signed in"));
    EXPECT_EQ(Account::statusTitle(true, true, QStringLiteral("https://a.example")),
              QStringLiteral("The session ended. Sign in again."));
    // The title takes just the host from the stored address, so the scheme, the port 8443 and the
    // path /x all drop out and a.example is left.
    EXPECT_EQ(Account::statusTitle(true, false, QStringLiteral("https://a.example:8443/x")),
              QStringLiteral("Signed in to a.example"));
    // A stored text without a host is shown as it is.
    EXPECT_EQ(Account::statusTitle(true, false, QStringLiteral("pelorin.local")),
              QStringLiteral("Signed in to pelorin.local"));
    EXPECT_EQ(Account::statusTitle(true, false, QStringLiteral("http://")), QStringLiteral("Signed in to http://"));
}

TEST(AccountDecisions, SignedOutOffersBrowserSignInAndNoSignOut)
{
    Account::Inputs in;
    in.address = QStringLiteral("https://pelorin.example.com");
    // The stored address differs from the typed one on purpose. With a token and an empty token
    // field that would offer the changed address, so the check of showsUseThisAddress below can
    // only hold because the token is missing.
    in.storedBaseURL = QStringLiteral("https://other.example");
    const Account::Content c = Account::content(in);
    EXPECT_EQ(c.statusTitle, QStringLiteral("Not signed in"));
    EXPECT_EQ(c.statusSymbol, SettingsSymbol::personQuestion);
    EXPECT_EQ(c.statusCaption, QStringLiteral("Your password never passes through the desktop app."));
    EXPECT_EQ(c.browserButtonTitle, QStringLiteral("Sign In with Browser"));
    EXPECT_TRUE(c.browserButtonEnabled);
    EXPECT_FALSE(c.showsSignOut);
    // Never without a token, however the address differs.
    EXPECT_FALSE(c.showsUseThisAddress);
    EXPECT_EQ(c.tokenFieldTitle, QStringLiteral("Access token"));
}

TEST(AccountDecisions, SignedInNamesTheKeyringWithTheTypographicApostrophe)
{
    const Account::Content c = Account::content(signedIn());
    // The apostrophe is U+2019, written as an escape. A straight one in the caption would look
    // nearly the same on screen but fail this comparison.
    EXPECT_EQ(c.statusCaption, QStringLiteral("The session is stored in this computer\u2019s keyring."));
    EXPECT_EQ(c.statusSymbol, SettingsSymbol::checkCircle);
    EXPECT_EQ(c.browserButtonTitle, QStringLiteral("Sign In with Another Account"));
    EXPECT_TRUE(c.showsSignOut);
    EXPECT_EQ(c.tokenFieldTitle, QStringLiteral("New access token"));

    // The token is still held here but a new sign-in is needed, which is the state of an ended
    // session. The symbol must then change from the check mark to the warning.
    Account::Inputs ended = signedIn();
    ended.needsSignIn = true;
    EXPECT_EQ(Account::content(ended).statusSymbol, SettingsSymbol::warning);
}

TEST(AccountDecisions, UseThisAddressShowsOnlyForAChangedAddressWithAnEmptyTokenField)
{
    // A row gives what is typed in the two fields and whether the offer to use the address shows.
    // The stored address is the one from signedIn() throughout, so the address column alone
    // decides whether it counts as changed.
    struct Case
    {
        const char* address;
        const char* token;
        bool shown;
    };
    // The address is trimmed before it is compared, the token is not trimmed before it is tested
    // for being empty. So two leading spaces and a line break around the stored address make no
    // change, while one space in the token field already hides the offer.
    const Case cases[] = {
        {"https://pelorin.example.com", "", false},     // unchanged
        {"  https://pelorin.example.com\n", "", false}, // only surrounding white space
        {"https://new.example", "", true},              // changed
        {"https://new.example", " ", false},            // a single space in the token field hides it
    };
    for (const Case& each : cases) {
        Account::Inputs in = signedIn();
        in.address = QString::fromUtf8(each.address);
        in.token = QString::fromUtf8(each.token);
        EXPECT_EQ(Account::content(in).showsUseThisAddress, each.shown) << each.address << "|" << each.token;
    }
    // With a changed address and an empty token field the offer's conditions are met, so the
    // disabled state comes from isConnecting alone. A second attempt cannot be started from here
    // while one is running.
    Account::Inputs connecting = signedIn();
    connecting.address = QStringLiteral("https://new.example");
    connecting.isConnecting = true;
    EXPECT_FALSE(Account::content(connecting).useThisAddressEnabled);
}

TEST(AccountDecisions, ConnectNeedsATokenBeyondSpacesAndTabsAndAnAddress)
{
    // The rows hold QString rather than plain characters, since one token contains U+00A0, the
    // no-break space, which must reach the code as a single character and count as a space.
    struct Case
    {
        QString token;
        QString address;
        bool connecting;
        bool enabled;
    };
    const QString address = QStringLiteral("https://pelorin.example.com");
    // The two fields are trimmed by different rules. In the token a line break survives, so "\n"
    // counts as a token and enables the button; in the address it is removed, so " \n " is blank
    // and disables it. The last row repeats the accepted "pat_1" row with a connection under way,
    // which alone turns the result to false.
    const Case cases[] = {
        {QStringLiteral(""), address, false, false},
        {QStringLiteral(" \t \u00a0"), address, false, false}, // spaces and tabs only
        {QStringLiteral("\n"), address, false, true},          // a line break is not trimmed here
        {QStringLiteral("pat_1"), address, false, true},
        {QStringLiteral("pat_1"), QStringLiteral(" \n "), false, false},
        {QStringLiteral("pat_1"), address, true, false},
    };
    for (const Case& each : cases) {
        Account::Inputs in = signedIn();
        in.token = each.token;
        in.address = each.address;
        in.isConnecting = each.connecting;
        EXPECT_EQ(Account::content(in).connectEnabled, each.enabled)
            << each.token.toStdString() << "|" << each.address.toStdString();
    }
}

TEST(AccountDecisions, ABrowserSignInUnderWayLocksTheAddressAndTheButton)
{
    DeviceAuthorizationChallenge challenge;
    challenge.deviceID = QStringLiteral("abcdef123456");
    // Both states before an outcome are covered, with and without a challenge. The address must
    // stay fixed in both, since the request under way was begun with it, and the button must not
    // begin a second one.
    for (const SignIn& state : {SignIn::starting(), SignIn::waiting(challenge)}) {
        Account::Inputs in = signedIn();
        in.signIn = state;
        const Account::Content c = Account::content(in);
        EXPECT_FALSE(c.addressEnabled);
        EXPECT_FALSE(c.browserButtonEnabled);
    }
    // The states in which no request is open. An expired, failed or finished attempt has to
    // release both controls again, or the user could neither correct the address nor try once
    // more.
    for (const SignIn& state :
         {SignIn::idle(), SignIn::expired(), SignIn::failed(QStringLiteral("x")), SignIn::connected()}) {
        Account::Inputs in = signedIn();
        in.signIn = state;
        EXPECT_TRUE(Account::content(in).addressEnabled);
        EXPECT_TRUE(Account::content(in).browserButtonEnabled);
    }
    // The sign-in state is idle here, so the blank address alone disables the button. White space
    // does not count as an address, the same as for connecting with a token.
    Account::Inputs blank = signedIn();
    blank.address = QStringLiteral(" \n");
    EXPECT_FALSE(Account::content(blank).browserButtonEnabled);
}

TEST(AccountDecisions, BrowserSignInStatusShowsEachState)
{
    using Kind = BrowserSignInStatus::Shown::Kind;
    DeviceAuthorizationChallenge challenge;
    // The device ID is shown in upper case and split after six characters, to make it easier to
    // compare with the browser: k7q2mxa9v3ct becomes K7Q2MX A9V3CT. It is the third member of
    // Shown and stays empty in the other states compared here.
    challenge.deviceID = QStringLiteral("k7q2mxa9v3ct");
    // Only the kind is compared for idle, because nothing is on show and its texts carry no
    // meaning.
    EXPECT_EQ(BrowserSignInStatus::shown(SignIn::idle()).kind, Kind::nothing);
    EXPECT_EQ(
        BrowserSignInStatus::shown(SignIn::starting()),
        (BrowserSignInStatus::Shown{Kind::starting, QStringLiteral("Creating a secure sign-in request\u2026"), {}}));
    EXPECT_EQ(BrowserSignInStatus::shown(SignIn::waiting(challenge)),
              (BrowserSignInStatus::Shown{Kind::waiting, QStringLiteral("Approve Pelorin for Linux in your browser"),
                                          QStringLiteral("K7Q2MX A9V3CT")}));
    EXPECT_EQ(BrowserSignInStatus::shown(SignIn::connected()),
              (BrowserSignInStatus::Shown{Kind::connected, QStringLiteral("Signed in"), {}}));
    // Expiry and failure share the warning kind and differ in their text alone. The expiry text is
    // fixed, while a failure shows the message it was given, word for word.
    EXPECT_EQ(
        BrowserSignInStatus::shown(SignIn::expired()),
        (BrowserSignInStatus::Shown{Kind::warning, QStringLiteral("The sign-in request expired. Start again."), {}}));
    EXPECT_EQ(BrowserSignInStatus::shown(SignIn::failed(QStringLiteral("The service said no."))),
              (BrowserSignInStatus::Shown{Kind::warning, QStringLiteral("The service said no."), {}}));
}

TEST(GeneralDecisions, MenuBarCaptionCountsAnUnknownModeAsLive)
{
    // The sentence that ends the caption in every mode. It begins with a space because it is
    // appended directly to the mode's own sentence.
    const QString dot =
        QStringLiteral(" An amber dot appears when a source stops syncing or work waits for your approval.");
    // A stored mode that is not recognised falls back to "live". The caption is checked with the
    // same value, so that the mode shown as selected and the text describing it cannot drift
    // apart.
    EXPECT_EQ(GeneralSettingsPane::shownMenuBarMode(QStringLiteral("sparkline")), QStringLiteral("live"));
    EXPECT_EQ(GeneralSettingsPane::menuBarCaption(QStringLiteral("sparkline")),
              QStringLiteral("Visitors online across watched projects, with page views per minute.") + dot);
    EXPECT_EQ(GeneralSettingsPane::menuBarCaption(QStringLiteral("projects")),
              QStringLiteral("Up to three pinned projects, each with its objective figure.") + dot);
    EXPECT_EQ(GeneralSettingsPane::menuBarCaption(QStringLiteral("objective")),
              QStringLiteral("The first pinned project's objective figure for the dashboard range, with its change.") +
                  dot);
}

TEST(GeneralDecisions, HotKeyWarningSaysWhyTheKeyIsMissingOnlyWhileTheSwitchIsOn)
{
    using Why = GlobalHotKey::Unavailability;
    // The arguments are the switch, whether the key works, and the reason if it does not. With the
    // switch off a reason may still be present, here taken, and must not bring up a warning about
    // a key nobody asked for.
    EXPECT_EQ(GeneralSettingsPane::hotKeyWarning(false, false, Why::taken), std::nullopt);
    // With the switch on and the key working there is nothing to warn about, which is reported as
    // no value rather than as an empty text.
    EXPECT_EQ(GeneralSettingsPane::hotKeyWarning(true, true, std::nullopt), std::nullopt);
    EXPECT_EQ(GeneralSettingsPane::hotKeyWarning(true, false, Why::taken),
              QStringLiteral("Another app already uses Alt+Space. Ask Nimbra stays available from the popover."));
    EXPECT_EQ(
        GeneralSettingsPane::hotKeyWarning(true, false, Why::noGlobalKeys),
        QStringLiteral("This desktop does not let apps use global keys. Ask Nimbra stays available from the popover."));
    // The desktop's portal: it declined to bind the key, or bound it without keys.
    EXPECT_EQ(GeneralSettingsPane::hotKeyWarning(true, false, Why::declined),
              QStringLiteral("The desktop did not set up the shortcut. Turn it off and on to ask again. Ask Nimbra "
                             "stays available from the popover."));
    EXPECT_EQ(GeneralSettingsPane::hotKeyWarning(true, false, Why::unassigned),
              QStringLiteral("The desktop gave the shortcut no keys. Choose them in the system settings. Ask Nimbra "
                             "stays available from the popover."));
    EXPECT_EQ(GeneralSettingsPane::hotKeyWarning(true, false, Why::noAnswer),
              QStringLiteral("The desktop has not answered the request for the shortcut. Ask Nimbra stays available "
                             "from the popover."));
    // Missing for a reason not told: the general words.
    EXPECT_EQ(
        GeneralSettingsPane::hotKeyWarning(true, false, std::nullopt),
        QStringLiteral("This desktop does not let apps use global keys. Ask Nimbra stays available from the popover."));
    // The switch names the keys the desktop reports, and the asked-for keys until it does.
    EXPECT_EQ(GeneralSettingsPane::hotKeyTitle(QString()), QStringLiteral("Open with Alt+Space from any app"));
    EXPECT_EQ(GeneralSettingsPane::hotKeyTitle(QStringLiteral("Meta+K")),
              QStringLiteral("Open with Meta+K from any app"));
}

TEST(UpdateRowDecisions, DetailAndActionFollowStatusAndOffer)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QTimeZone utc = QTimeZone::utc();
    // A fixed time in UTC, paired with the zone handed to detail(), so the row prints 10:05
    // wherever the test runs.
    const QDateTime checked(QDate(2026, 12, 17), QTime(10, 5), QTimeZone::utc());
    ReleaseManifest release;
    release.version = QStringLiteral("1.4.0");
    using Action = UpdateRow::Action;

    // A row pairs a status and the presence of an offer with both results, text and action, so
    // that the two functions are held to the same reading of the same state.
    struct Case
    {
        UpdateStatus status;
        bool offered;
        QString detail;
        Action action;
    };
    const Case cases[] = {
        {UpdateStatus::idle(), false, QStringLiteral("Checks for a new version a few times a day."), Action::checkNow},
        {UpdateStatus::checking(), false, QStringLiteral("Checking\u2026"), Action::progress},
        {UpdateStatus::upToDate(checked), false, QStringLiteral("Up to date. Checked at 10:05\u202fAM."),
         Action::checkNow},
        {UpdateStatus::failed(QStringLiteral("The manifest could not be read.")), false,
         QStringLiteral("The manifest could not be read."), Action::checkNow},
        {UpdateStatus::installing(), true, QStringLiteral("Installing. The app reopens by itself."), Action::progress},
        // An offer wins over a failure, and over the time of the check that found it.
        {UpdateStatus::failed(QStringLiteral("x")), true, QStringLiteral("Version 1.4.0 is available."),
         Action::updateNow},
        {UpdateStatus::upToDate(checked), true, QStringLiteral("Version 1.4.0 is available."), Action::updateNow},
    };
    for (const Case& each : cases) {
        // detail() needs the manifest for its version number, while action() only needs to know
        // that there is one. Both are derived from the same flag here so they cannot disagree.
        const std::optional<ReleaseManifest> offer = each.offered ? std::optional(release) : std::nullopt;
        EXPECT_EQ(UpdateRow::detail(each.status, offer, us, utc), each.detail);
        EXPECT_EQ(UpdateRow::action(each.status, each.offered, true), each.action) << each.detail.toStdString();
    }
    // The last argument separates the two kinds of offer. With true the table expects updateNow;
    // with false the same offer leads to download instead.
    EXPECT_EQ(UpdateRow::action(UpdateStatus::idle(), true, false), Action::download);
    const QLocale de(QLocale::German, QLocale::Germany);
    // Four hours are 4 * 3600 = 14400 seconds, which moves the check from 10:05 to 14:05. An
    // afternoon time is needed to show that the German locale uses the 24-hour clock, and the
    // missing offer keeps the time of the check in the text.
    EXPECT_EQ(UpdateRow::detail(UpdateStatus::upToDate(checked.addSecs(4 * 3600)), std::nullopt, de, utc),
              QStringLiteral("Up to date. Checked at 14:05."));
}

TEST(HourPickerDecisions, LabelsFollowTheLocale)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    EXPECT_EQ(HourPicker::label(8, us), QStringLiteral("8:00\u202fAM"));
    // Hour 0 is the case that simple arithmetic gets wrong: on a 12-hour clock midnight is 12:00,
    // not 0:00, while the German locale below shows 00:00. Hour 23 checks the other end of the
    // range.
    EXPECT_EQ(HourPicker::label(0, us), QStringLiteral("12:00\u202fAM"));
    EXPECT_EQ(HourPicker::label(23, us), QStringLiteral("11:00\u202fPM"));
    EXPECT_EQ(HourPicker::label(0, de), QStringLiteral("00:00"));
    EXPECT_EQ(HourPicker::label(23, de), QStringLiteral("23:00"));
}

// On the day the clocks change, hour labels taken in the local zone would skip 2:00 or show it twice.
TEST(HourPickerDecisions, EveryHourHasItsOwnLabelWhateverTheZone)
{
    // Read before the change so that it can be put back. qgetenv gives a null array for a variable
    // that is not set and an empty one for a variable set to nothing, and the end of the test
    // depends on that difference.
    const QByteArray savedZone = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    // The C library keeps the zone it has read, so it has to be told to read TZ again after the
    // variable changes.
    tzset();
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // A set keeps equal labels once. If two hours had the same label, the size would fall below
    // 24.
    QSet<QString> labels;
    for (int hour = 0; hour < 24; ++hour) {
        labels.insert(HourPicker::label(hour, us));
    }
    EXPECT_EQ(labels.size(), 24);
    EXPECT_TRUE(labels.contains(QStringLiteral("2:00\u202fAM")));
    HourPicker picker;
    EXPECT_EQ(picker.count(), 24);
    // The item data holds the hour itself, so a reader of the picker need not parse a label that
    // varies with the locale. Row 14 stands for hour 14.
    EXPECT_EQ(picker.itemData(14).toInt(), 14);
    // The process is shared with the tests that follow, which would otherwise run in New York
    // time. A null value means the variable was not there, so it is removed rather than set to an
    // empty text. The checks above are EXPECT, not ASSERT, so a failure among them still reaches
    // this point.
    if (savedZone.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", savedZone);
    }
    tzset();
}

TEST(NotificationDecisions, DraftWritesAllSevenFieldsWithHoursClamped)
{
    AppPreferences stored;
    // Both hours lie outside 0 to 23, as a damaged or hand-edited record might have them. Passing
    // through the draft brings them to the nearest valid hour: 30 becomes 23 and -2 becomes 0.
    stored.quietHoursStart = 30;
    stored.digestHour = -2;
    NotificationSettingsPane::Draft draft = NotificationSettingsPane::Draft::of(stored);
    draft.disabledGroups.insert(QStringLiteral("work"));
    AppPreferences written = stored;
    // The main switch is not taken from the draft but handed over as the second argument, so
    // writing a draft always needs the caller to say whether notifications are on.
    draft.writeInto(written, true);
    EXPECT_TRUE(written.notificationsEnabled);
    EXPECT_EQ(written.disabledNotificationGroups, QSet<QString>{QStringLiteral("work")});
    EXPECT_EQ(written.quietHoursStart, 23);
    EXPECT_EQ(written.digestHour, 0);
    // An hour that was already valid passes through the draft unchanged.
    EXPECT_EQ(written.quietHoursEnd, stored.quietHoursEnd);

    // A list is compared in order, unlike the set of disabled groups above, so moving a group
    // fails here too. The names are the keys stored in that set; the readable text comes from
    // groupLabel().
    EXPECT_EQ(NotificationSettingsPane::groupNames(),
              (QStringList{QStringLiteral("conversions"), QStringLiteral("money"), QStringLiteral("sources"),
                           QStringLiteral("work"), QStringLiteral("nimbra"), QStringLiteral("server")}));
    EXPECT_EQ(NotificationSettingsPane::groupLabel(QStringLiteral("server")),
              QStringLiteral("Pelorin not answering for five minutes"));
}

// A metric with nothing but a key and the flag for current data. Figures count for the menu only
// while that flag is true, hence the default; passing false makes one that the menu leaves out.
PortfolioMetric metric(const QString& key, bool current = true)
{
    PortfolioMetric m;
    m.metricKey = key;
    m.currentDataAvailable = current;
    return m;
}

// Builds a snapshot with a single project, using the same ID for the project and for its portfolio
// row. The first metric is also named as the primary one, so a menu without a stored choice is
// expected to carry the first metric's label. An empty list leaves the primary key without a value
// instead of reading a first element that is not there.
DashboardSnapshot dashboardWith(const QString& projectID, const QList<PortfolioMetric>& metrics)
{
    ProjectDashboard project;
    project.project.id = projectID;
    PortfolioProject row;
    row.projectID = projectID;
    row.primaryMetricKey = metrics.isEmpty() ? std::nullopt : std::optional(metrics.first().metricKey);
    row.metrics = metrics;
    project.portfolio = row;
    DashboardSnapshot snapshot;
    snapshot.projects = {project};
    return snapshot;
}

TEST(ProjectDecisions, FigureMenuOnlyForDashboardProjectsWithCurrentFigures)
{
    const DashboardSnapshot snapshot = dashboardWith(
        QStringLiteral("p1"), {metric(QStringLiteral("signup_rate")), metric(QStringLiteral("mrr_total"))});
    // Three separate ways to have no menu: no snapshot at all, a snapshot without the project
    // asked for, and a project whose only figure has no current data. All give no value, so the
    // caller never receives a menu without choices.
    EXPECT_EQ(ProjectSettingsRow::figureMenu(std::nullopt, QStringLiteral("p1"), std::nullopt), std::nullopt);
    EXPECT_EQ(ProjectSettingsRow::figureMenu(snapshot, QStringLiteral("p2"), std::nullopt), std::nullopt);
    EXPECT_EQ(ProjectSettingsRow::figureMenu(dashboardWith(QStringLiteral("p1"), {metric(QStringLiteral("x"), false)}),
                                             QStringLiteral("p1"), std::nullopt),
              std::nullopt);

    const auto menu = ProjectSettingsRow::figureMenu(snapshot, QStringLiteral("p1"), std::nullopt);
    // ASSERT rather than EXPECT, because the lines below read through the optional and must not
    // run when it is empty.
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title, QStringLiteral("Signup Rate"));
    // A choice is the key followed by its label. Without a label from the service, the key is
    // split at the underscore and its words are capitalised, so signup_rate becomes Signup Rate.
    // Short forms are not recognised: mrr_total gives Mrr Total.
    const QList<QPair<QString, QString>> choices = {{QStringLiteral("signup_rate"), QStringLiteral("Signup Rate")},
                                                    {QStringLiteral("mrr_total"), QStringLiteral("Mrr Total")}};
    EXPECT_EQ(menu->choices, choices);
    // The stored figure leads the label; the choices keep the dashboard's order.
    const auto chosen = ProjectSettingsRow::figureMenu(snapshot, QStringLiteral("p1"), QStringLiteral("mrr_total"));
    EXPECT_EQ(chosen->title, QStringLiteral("Mrr Total"));
    EXPECT_EQ(chosen->choices, choices);
}

TEST(ProjectDecisions, FigureMenuNamesEachFigureAsThePopoverDoes)
{
    // The service's own label when it gives one that is not blank, else the label made from the key;
    // unlike the popover's row, the menu keeps the label's case.
    const auto labelled = [](const QString& key, std::optional<QString> label) {
        // With no label the definition stays unset altogether, which is a different input from a
        // definition whose label is blank. Both must end in the label made from the key.
        PortfolioMetric m = metric(key);
        if (label) {
            m.definition = PortfolioKPIDefinition{label, std::nullopt, std::nullopt};
        }
        return m;
    };
    // One metric for each case: a label used as given, one with spaces around it that are trimmed,
    // one of spaces only that counts as missing, and none at all. So "  " for refund_total leads
    // to Refund Total, not to an empty menu entry.
    const DashboardSnapshot snapshot =
        dashboardWith(QStringLiteral("p1"), {labelled(QStringLiteral("mrr"), QStringLiteral("MRR")),
                                             labelled(QStringLiteral("signup_count"), QStringLiteral(" Sign-ups ")),
                                             labelled(QStringLiteral("refund_total"), QStringLiteral("  ")),
                                             labelled(QStringLiteral("trial_starts"), std::nullopt)});
    const auto menu = ProjectSettingsRow::figureMenu(snapshot, QStringLiteral("p1"), std::nullopt);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title, QStringLiteral("MRR"));
    const QList<QPair<QString, QString>> choices = {{QStringLiteral("mrr"), QStringLiteral("MRR")},
                                                    {QStringLiteral("signup_count"), QStringLiteral("Sign-ups")},
                                                    {QStringLiteral("refund_total"), QStringLiteral("Refund Total")},
                                                    {QStringLiteral("trial_starts"), QStringLiteral("Trial Starts")}};
    EXPECT_EQ(menu->choices, choices);
    // The title goes through the same naming as the choices, so a stored figure shows the trimmed
    // label too.
    EXPECT_EQ(ProjectSettingsRow::figureMenu(snapshot, QStringLiteral("p1"), QStringLiteral("signup_count"))->title,
              QStringLiteral("Sign-ups"));
}

TEST(ProjectDecisions, RowAndEmptyTexts)
{
    EXPECT_EQ(ProjectSettingsPane::emptyCaption(false), QStringLiteral("Sign in under Account to choose projects."));
    EXPECT_EQ(ProjectSettingsPane::emptyCaption(true), QStringLiteral("Projects appear here after the first refresh."));
    // The argument is the present state. The help texts name what a click will do, so a pinned
    // project offers to unpin, while muteTitle() below names the state itself: a muted row reads
    // "Muted" and its help offers to notify again.
    EXPECT_EQ(ProjectSettingsRow::pinHelp(true), QStringLiteral("Unpin from the panel"));
    EXPECT_EQ(ProjectSettingsRow::pinHelp(false), QStringLiteral("Pin to the panel"));
    EXPECT_EQ(ProjectSettingsRow::muteTitle(true), QStringLiteral("Muted"));
    EXPECT_EQ(ProjectSettingsRow::muteHelp(true), QStringLiteral("Notify about this project again"));
    EXPECT_EQ(ProjectSettingsRow::muteTitle(false), QStringLiteral("Notifies"));
    EXPECT_EQ(ProjectSettingsRow::muteHelp(false), QStringLiteral("Stop notifications for this project"));
}

TEST(SettingsViewDecisions, TabsAndInitialPane)
{
    // The argument says whether a sign-in is needed. If so the window starts where that can be
    // done; otherwise it starts on the first tab.
    EXPECT_EQ(SettingsView::initialPane(true), SettingsView::Pane::account);
    EXPECT_EQ(SettingsView::initialPane(false), SettingsView::Pane::general);
    EXPECT_EQ(SettingsView::title(SettingsView::Pane::notifications), QStringLiteral("Notifications"));
    // The comparison respects letter case. The capital S matters, since settleTarget() recognises
    // the window by this name and does not accept a lower-case one.
    EXPECT_TRUE(SettingsView::identifier().contains(QStringLiteral("Settings")));
}

TEST(SettingsSymbols, EverySymbolIsBundledAndTakesItsTint)
{
    // The loop counts through the enum, so it relies on values that run from 0 without gaps and on
    // bellSlash being the last. A symbol added after bellSlash needs this bound moved to be
    // checked.
    for (int i = 0; i <= static_cast<int>(SettingsSymbol::bellSlash); ++i) {
        const auto symbol = static_cast<SettingsSymbol>(i);
        const QImage image = SettingsSymbols::tinted(symbol, 16, 1.0, QColor(255, 0, 0)).toImage();
        // Two things are gathered for each symbol: how many pixels are drawn at all, and whether
        // those carry the tint and nothing else.
        int inked = 0;
        bool onlyTint = true;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Fully transparent pixels are left out because their colour means nothing. Soft
                // edges are included: they may vary in alpha, but with a pure red tint their green
                // and blue must still be 0.
                if (pixel.alpha() > 0) {
                    ++inked;
                    onlyTint = onlyTint && pixel.green() == 0 && pixel.blue() == 0;
                }
            }
        }
        // A file missing from the resources would draw nothing. Asking for more than ten pixels
        // also rules out an image with just a stray dot, and the file name in the message tells
        // which symbol failed.
        EXPECT_GT(inked, 10) << SettingsSymbols::fileName(symbol).toStdString();
        EXPECT_TRUE(onlyTint) << SettingsSymbols::fileName(symbol).toStdString();
    }
}

TEST(SettingsOpenerDecisions, SettleTargetPrefersTheSettingsWindowAndNeverAFloatingPanel)
{
    QWidget other;
    // Two windows above the normal level are used: a tool panel, and below it an ordinary window
    // that merely stays on top. Neither may be chosen, so staying on top is enough to rule a
    // window out. The flags are set before show(), since changing them on a shown widget hides it.
    QWidget panel(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    QWidget floating;
    floating.setWindowFlag(Qt::WindowStaysOnTopHint);
    QWidget settings;
    settings.setObjectName(QStringLiteral("pelorin.Settings"));
    // Carries the right name but is not among the windows shown below, so it separates the test of
    // the name from the test of being visible.
    QWidget hiddenSettings;
    hiddenSettings.setObjectName(QStringLiteral("pelorin.Settings"));
    for (QWidget* window : {&other, &panel, &floating, &settings}) {
        window->show();
    }
    // The order of the list is part of the case. The hidden window with the right name comes first
    // and is passed over, and the shown settings window wins although an ordinary window stands
    // before it.
    EXPECT_EQ(SettingsWindow::settleTarget({&hiddenSettings, &panel, &other, &settings}), &settings);
    // Without it: the first shown window at the normal level that takes the focus.
    EXPECT_EQ(SettingsWindow::settleTarget({&panel, &floating, &other}), &other);
    // A panel, a window that stays on top and a hidden one leave nothing to bring forward. The
    // answer is null, which a caller has to expect.
    EXPECT_EQ(SettingsWindow::settleTarget({&panel, &floating, &hiddenSettings}), nullptr);
    // The identifier test is exact in its letter case.
    settings.setObjectName(QStringLiteral("pelorin.settings"));
    EXPECT_EQ(SettingsWindow::settleTarget({&panel, &settings}), &settings) << "a normal window still qualifies";
    // Under the lower-case name the window has lost its preference and counts as any ordinary one,
    // so the first in the list wins. This is the same pair of windows as in the first check, with
    // the opposite result.
    EXPECT_EQ(SettingsWindow::settleTarget({&other, &settings}), &other);
}

} // namespace
} // namespace pelorin
