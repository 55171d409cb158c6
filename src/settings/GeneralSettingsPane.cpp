/*
 * Edits the login start, the menu bar display, the figures' period and refresh interval, and the
 * shortcut. A control writes to the model as soon as the user acts, and refresh() copies the
 * stored values back with the controls' signals held off, so that showing a value never saves it.
 * The login start is the exception: its value comes from LaunchAtLogin, is held in
 * m_launchAtLogin, and is read again when the pane comes on screen and after each switch.
 */
#include "settings/GeneralSettingsPane.h"

#include "app/AppModel.h"
#include "core/Error.h"
#include "platform/GlobalHotKey.h"
#include "platform/LaunchAtLogin.h"
#include "platform/PlatformWords.h"
#include "settings/LogCategories.h"
#include "settings/SettingsCaption.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsSection.h"
#include "settings/SettingsSegmentedPicker.h"
#include "settings/SettingsSwitch.h"
#include "settings/UpdateRow.h"

#include <QComboBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>

namespace pelorin {

namespace {

constexpr int paneHeight = 610;

// The seconds become the item's data in the picker, which is both what is saved and what refresh()
// searches for.
struct RefreshChoice
{
    double seconds;
    const char* title;
};
constexpr RefreshChoice refreshChoices[] = {
    {60, "1 minute"},
    {300, "5 minutes"},
    {900, "15 minutes"},
    {1800, "30 minutes"},
};

const QString live = QStringLiteral("live");

QString modeSentence(const QString& mode)
{
    if (mode == QStringLiteral("objective")) {
        return QStringLiteral("The first pinned project's objective figure for the dashboard range, with its change.");
    }
    if (mode == QStringLiteral("projects")) {
        return QStringLiteral("Up to three pinned projects, each with its objective figure.");
    }
    return QStringLiteral("Visitors online across watched projects, with page views per minute.");
}

} // namespace

// Fills the picker and also decides which modes are accepted. A mode added here needs its own
// branch in menuBarModeTitle() and modeSentence(), or it will appear under the texts for live
// visitors.
const QStringList& GeneralSettingsPane::menuBarModes()
{
    static const QStringList modes = {live, QStringLiteral("objective"), QStringLiteral("projects")};
    return modes;
}

QString GeneralSettingsPane::menuBarModeTitle(const QString& mode)
{
    if (mode == QStringLiteral("objective")) {
        return QStringLiteral("Objective figure");
    }
    if (mode == QStringLiteral("projects")) {
        return QStringLiteral("Per project");
    }
    return QStringLiteral("Live visitors");
}

// A stored mode that isn't in the list, say "clock", is shown as live. The stored preference
// itself is not rewritten.
QString GeneralSettingsPane::shownMenuBarMode(const QString& stored)
{
    return menuBarModes().contains(stored) ? stored : live;
}

QString GeneralSettingsPane::menuBarCaption(const QString& stored)
{
    return modeSentence(shownMenuBarMode(stored)) +
           QStringLiteral(" An amber dot appears when a source stops syncing or work waits for your approval.");
}

// Without reported keys the platform's usual text stands in. The constructor relies on this,
// before refresh() asks the model for the actual keys.
QString GeneralSettingsPane::hotKeyTitle(const QString& keys)
{
    return QStringLiteral("Open with ") + (keys.isEmpty() ? platformWords::hotKeyText() : keys) +
           QStringLiteral(" from any app");
}

// Warns only if the shortcut is switched on and yet not available; a shortcut that is off has
// nothing to report.
std::optional<QString> GeneralSettingsPane::hotKeyWarning(bool enabled, bool available,
                                                          std::optional<GlobalHotKey::Unavailability> why)
{
    if (!enabled || available) {
        return std::nullopt;
    }
    const QString fallback = QStringLiteral(" Ask Nimbra stays available from the popover.");
    // An unavailable shortcut without a stated reason is treated as a desktop that has no global
    // keys.
    switch (why.value_or(GlobalHotKey::Unavailability::noGlobalKeys)) {
    case GlobalHotKey::Unavailability::taken:
        return QStringLiteral("Another app already uses ") + platformWords::hotKeyText() + QStringLiteral(".") +
               fallback;
    case GlobalHotKey::Unavailability::declined:
        return QStringLiteral("The desktop did not set up the shortcut. Turn it off and on to ask again.") + fallback;
    case GlobalHotKey::Unavailability::unassigned:
        return QStringLiteral("The desktop gave the shortcut no keys. Choose them in ") +
               platformWords::systemSettings() + QStringLiteral(".") + fallback;
    case GlobalHotKey::Unavailability::noAnswer:
        return QStringLiteral("The desktop has not answered the request for the shortcut.") + fallback;
    case GlobalHotKey::Unavailability::noGlobalKeys:
        // Leaves the switch for the sentence after it, which also gives the function a result on
        // every path.
        break;
    }
    return QStringLiteral("This desktop does not let apps use global keys.") + fallback;
}

GeneralSettingsPane::GeneralSettingsPane(AppModel& model, UpdateFeature* update, QWidget* parent)
    : SettingsPane(model, paneHeight, parent)
{
    SettingsSection* login = form()->addSection();
    m_loginSwitch = new SettingsSwitch(QStringLiteral("Open at login"));
    login->addRow(m_loginSwitch);
    m_loginError = new SettingsCaption(QString(), true);
    login->addRow(m_loginError);
    m_loginError->hide();
    connect(m_loginSwitch, &SettingsSwitch::toggled, this, &GeneralSettingsPane::updateLaunchAtLogin);

    SettingsSection* menuBar = form()->addSection(platformWords::statusAreaHeading());
    m_menuBar = new QComboBox;
    for (const QString& mode : menuBarModes()) {
        m_menuBar->addItem(menuBarModeTitle(mode), mode);
    }
    menuBar->addLabelledRow(QStringLiteral("Show"), m_menuBar);
    m_menuBarCaption = new SettingsCaption;
    menuBar->addRow(m_menuBarCaption);
    // activated reports the user's choices, not changes made by code. The mode is read from the
    // item's data, so the order of the items can change freely.
    connect(m_menuBar, &QComboBox::activated, this,
            [this](int index) { chooseMenuBarMode(m_menuBar->itemData(index).toString()); });

    SettingsSection* figures = form()->addSection(QStringLiteral("Figures"));
    m_period = new SettingsSegmentedPicker;
    // The second text is the tag that setDashboardRange() receives and that refresh() selects by:
    // a stored range of "30d" marks "30 days".
    m_period->addSegment(QStringLiteral("7 days"), QStringLiteral("7d"));
    m_period->addSegment(QStringLiteral("30 days"), QStringLiteral("30d"));
    m_period->addSegment(QStringLiteral("90 days"), QStringLiteral("90d"));
    figures->addLabelledRow(QStringLiteral("Period"), m_period);
    m_refresh = new QComboBox;
    for (const RefreshChoice& choice : refreshChoices) {
        m_refresh->addItem(QString::fromLatin1(choice.title), choice.seconds);
    }
    figures->addLabelledRow(QStringLiteral("Refresh period figures every"), m_refresh);
    figures->addRow(
        new SettingsCaption(QStringLiteral("Visitors online, today's figures, work and activity arrive live.")));
    connect(m_period, &SettingsSegmentedPicker::chosen, this, [this](const QString& range) {
        // The lambda captures only this, and the plain name would mean the constructor's
        // parameter, so the accessor has to be called through this.
        this->model().setDashboardRange(range);
        scheduleRefresh();
    });
    connect(m_refresh, &QComboBox::activated, this, [this](int index) {
        this->model().setRefreshInterval(m_refresh->itemData(index).toDouble());
        scheduleRefresh();
    });

    SettingsSection* ask = form()->addSection(QStringLiteral("Ask Nimbra"));
    m_hotKey = new SettingsSwitch(hotKeyTitle(QString()));
    ask->addRow(m_hotKey);
    m_hotKeyWarning = new SettingsCaption(QString(), true);
    ask->addRow(m_hotKeyWarning);
    m_hotKeyWarning->hide();
    connect(m_hotKey, &SettingsSwitch::toggled, this, [this](bool on) {
        this->model().setAskNimbraShortcutEnabled(on);
        scheduleRefresh();
    });

    SettingsSection* updates = form()->addSection(QStringLiteral("Updates"));
    m_updateRow = new UpdateRow(model, update);
    updates->addRow(m_updateRow);
}

// Copies all preferences, changes one field and hands the whole set back, so the others keep their
// values. An unknown mode saves nothing, but the refresh is still scheduled and returns the picker
// to the stored mode.
void GeneralSettingsPane::chooseMenuBarMode(const QString& mode)
{
    if (menuBarModes().contains(mode)) {
        AppPreferences preferences = model().preferences();
        preferences.menuBarDisplay = mode;
        model().setPreferences(std::move(preferences));
    }
    scheduleRefresh();
}

void GeneralSettingsPane::updateLaunchAtLogin(bool enabled)
{
    QString logged;
    try {
        LaunchAtLogin::setEnabled(enabled);
        // Clears the message of an earlier failure, so the caption disappears with the next
        // refresh.
        m_launchAtLoginError.reset();
    } catch (const Error& error) {
        m_launchAtLoginError = error.message();
        logged = QStringLiteral("turning launch at login %1 failed: %2")
                     .arg(enabled ? QStringLiteral("on") : QStringLiteral("off"), loggedFailure(error));
    }
    // Once per failure: flipping the switch again into the same failure says nothing new.
    if (!logged.isEmpty() && logged != m_loggedLaunchAtLoginFailure) {
        qCWarning(lcSettings, "%s", qUtf8Printable(logged));
    }
    // Empty after a success, which arms the log again: fail, succeed, fail writes two lines, while
    // two equal failures in a row write one. Failing to turn on and failing to turn off give
    // different texts and are logged separately.
    m_loggedLaunchAtLoginFailure = logged;
    // Asks for the actual state and doesn't assume the requested one, so after a failure the
    // switch returns to what is really set.
    m_launchAtLogin = LaunchAtLogin::isEnabled();
    refreshNow();
}

void GeneralSettingsPane::refresh()
{
    const AppPreferences& stored = model().preferences();

    m_loginSwitch->setCheckedQuietly(m_launchAtLogin);
    m_loginError->setVisible(m_launchAtLoginError.has_value());
    m_loginError->setCaption(m_launchAtLoginError.value_or(QString()), true);

    {
        const QSignalBlocker blocker(m_menuBar);
        // The search always finds an item, since shownMenuBarMode() returns only modes that the
        // constructor added.
        m_menuBar->setCurrentIndex(m_menuBar->findData(shownMenuBarMode(stored.menuBarDisplay)));
    }
    m_menuBarCaption->setCaption(menuBarCaption(stored.menuBarDisplay), false);

    m_period->setCurrentTagQuietly(stored.dashboardRange);
    {
        const QSignalBlocker blocker(m_refresh);
        // An interval outside the table, such as 120, gives index -1 and leaves the picker without
        // a selection; the stored value stays as it is. 300 selects "5 minutes".
        m_refresh->setCurrentIndex(m_refresh->findData(stored.refreshInterval));
    }

    m_hotKey->setText(hotKeyTitle(model().askNimbraShortcutKeys()));
    m_hotKey->setCheckedQuietly(stored.askNimbraShortcutEnabled);
    // Judged by the stored setting and the model's present answers, so the warning goes as soon as
    // a refresh finds the shortcut available or switched off.
    const std::optional<QString> warning = hotKeyWarning(
        stored.askNimbraShortcutEnabled, model().askNimbraShortcutAvailable(), model().askNimbraShortcutProblem());
    m_hotKeyWarning->setVisible(warning.has_value());
    m_hotKeyWarning->setCaption(warning.value_or(QString()), true);

    m_updateRow->refresh();
}

QList<QWidget*> GeneralSettingsPane::focusAfter(QWidget* left) const
{
    // A check or an installation under way shows a spinner: then the release it found, or the check
    // again.
    if (left == m_updateRow->checkButton() || left == m_updateRow->installButton()) {
        return {m_updateRow->installButton(), m_updateRow->checkButton()};
    }
    return {};
}

void GeneralSettingsPane::showEvent(QShowEvent* event)
{
    // The login start can be changed outside this app, so it is read afresh when the pane comes on
    // screen. A show event from the window system, such as a restore, keeps the value already
    // held.
    if (!event->spontaneous()) {
        m_launchAtLogin = LaunchAtLogin::isEnabled();
    }
    QWidget::showEvent(event);
    refreshNow();
}

} // namespace pelorin
