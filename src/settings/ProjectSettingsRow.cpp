/*
 * Shows one project's controls and sends each action to the app model under the project's id.
 * refresh reads the state back and sets icons, texts and the figure menu from it. The watch switch
 * calls refresh directly after its change, while the other controls leave that to a later call,
 * such as the pane's own refresh. The figure menu is first worked out as a plain value, so its
 * actions are rebuilt only when that value differs from the one kept.
 */
#include "settings/ProjectSettingsRow.h"

#include "app/AppModel.h"
#include "client/PelorinDisplayLabel.h"
#include "core/TextHelpers.h"
#include "platform/PlatformWords.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsSwitch.h"
#include "settings/SettingsSymbol.h"
#include "shared/ReadableLabelToolButton.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace pelorin {

namespace {
constexpr int iconSide = 14;
constexpr int buttonSide = 22;
} // namespace

// Gives no menu when there is no snapshot, when the project is not in it, or when it has no
// metrics; refresh then hides the figure button.
std::optional<ProjectSettingsRow::FigureMenu>
ProjectSettingsRow::figureMenu(const std::optional<DashboardSnapshot>& snapshot, const QString& projectID,
                               const std::optional<QString>& preferredMetricKey)
{
    if (!snapshot) {
        return std::nullopt;
    }
    const auto found = std::find_if(snapshot->projects.cbegin(), snapshot->projects.cend(),
                                    [&projectID](const ProjectDashboard& p) { return p.id() == projectID; });
    if (found == snapshot->projects.cend()) {
        return std::nullopt;
    }
    // The choices come from this call without a preference, so choosing a figure does not reorder
    // them. Only the title, the first metric of the second call, follows the preference.
    const QList<PortfolioMetric> metrics = found->displayMetrics(std::nullopt);
    if (metrics.isEmpty()) {
        return std::nullopt;
    }
    FigureMenu menu;
    const QList<PortfolioMetric> ordered = found->displayMetrics(preferredMetricKey);
    menu.title = ordered.isEmpty() ? QStringLiteral("Objective") : figureLabel(ordered.first());
    for (const PortfolioMetric& metric : metrics) {
        menu.choices.append({metric.metricKey, figureLabel(metric)});
    }
    return menu;
}

// Uses the definition's label unless the definition is missing or its label is empty, and
// otherwise derives a label from the metric key.
QString ProjectSettingsRow::figureLabel(const PortfolioMetric& metric)
{
    // The name the popover gives the figure, so MRR reads MRR in both places.
    if (metric.definition) {
        if (const std::optional<QString> label = nilIfEmpty(metric.definition->label)) {
            return *label;
        }
    }
    return pelorinDisplayLabel(metric.metricKey);
}

QString ProjectSettingsRow::pinHelp(bool pinned)
{
    return (pinned ? QStringLiteral("Unpin from the ") : QStringLiteral("Pin to the ")) + platformWords::statusArea();
}

QString ProjectSettingsRow::muteTitle(bool muted)
{
    return muted ? QStringLiteral("Muted") : QStringLiteral("Notifies");
}

QString ProjectSettingsRow::muteHelp(bool muted)
{
    return muted ? QStringLiteral("Notify about this project again")
                 : QStringLiteral("Stop notifications for this project");
}

ProjectSettingsRow::ProjectSettingsRow(AppModel& model, PelorinProject project, QWidget* parent)
    : QWidget(parent), m_model(model), m_project(std::move(project))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(6);

    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    // Reads m_project because the `project` parameter has already been moved from.
    m_watch = new SettingsSwitch(m_project.name, this);
    // Created without help text, since tooltip and accessible name depend on the pinned state and
    // refresh sets them.
    m_pin = iconButton(QString());
    m_up = iconButton(QStringLiteral("Move up"));
    m_down = iconButton(QStringLiteral("Move down"));
    first->addWidget(m_watch, 1);
    first->addWidget(m_pin);
    first->addWidget(m_up);
    first->addWidget(m_down);
    layout->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(14);
    m_figure = new ReadableLabelToolButton(this, SettingsStyle::groupBackground);
    m_figure->setAutoRaise(true);
    m_figure->setPopupMode(QToolButton::InstantPopup);
    m_figure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_figure->setToolTip(QStringLiteral("The figure this project shows"));
    // This menu object stays for the life of the button. Later rebuilds only replace its actions,
    // so the connection to its triggered signal made below keeps working.
    m_figure->setMenu(new QMenu(m_figure));
    m_mute = new ReadableLabelToolButton(this, SettingsStyle::groupBackground);
    m_mute->setAutoRaise(true);
    m_mute->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (QToolButton* button : {m_figure, m_mute}) {
        button->setFont(SettingsStyle::caption(font()));
        QPalette pal = button->palette();
        pal.setColor(QPalette::ButtonText, SettingsStyle::secondary(palette()));
        button->setPalette(pal);
        button->setIconSize(QSize(12, 12));
    }
    second->addWidget(m_figure);
    second->addWidget(m_mute);
    second->addStretch(1);
    layout->addLayout(second);

    // The slots read m_project.id when they run, so they follow a project given later through
    // setProject.
    connect(m_watch, &SettingsSwitch::toggled, this, [this](bool on) {
        m_model.setProject(m_project.id, on);
        refresh();
    });
    connect(m_pin, &QToolButton::clicked, this, [this] { m_model.togglePinnedProject(m_project.id); });
    // The number is a step in the list: -1 moves the project up, 1 moves it down.
    connect(m_up, &QToolButton::clicked, this, [this] { m_model.moveProject(m_project.id, -1); });
    connect(m_down, &QToolButton::clicked, this, [this] { m_model.moveProject(m_project.id, 1); });
    // Sends the opposite of the state at the last refresh as an explicit value, so the click asks
    // for what the button showed.
    connect(m_mute, &QToolButton::clicked, this,
            [this] { m_model.setProjectNotificationsMuted(!m_muted, m_project.id); });
    connect(m_figure->menu(), &QMenu::triggered, this,
            [this](QAction* action) { m_model.setPreferredMetric(action->data().toString(), m_project.id); });
    // Must come last, as refresh uses every control and the figure button's menu.
    refresh();
}

QToolButton* ProjectSettingsRow::iconButton(const QString& help)
{
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setFixedSize(buttonSide, buttonSide);
    button->setIconSize(QSize(iconSide, iconSide));
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

// The name is set here because refresh does not touch the switch's text; replacing m_project alone
// would leave the old name on show.
void ProjectSettingsRow::setProject(PelorinProject project)
{
    m_project = std::move(project);
    m_watch->setText(m_project.name);
    refresh();
}

void ProjectSettingsRow::refresh()
{
    const AppPreferences& stored = m_model.preferences();
    const QPalette& pal = palette();
    const double ratio = devicePixelRatioF();
    m_pinned = stored.pinnedProjectIDs.contains(m_project.id);
    m_muted = stored.mutedNotificationProjectIDs.contains(m_project.id);

    m_watch->setCheckedQuietly(m_model.isProjectWatched(m_project.id));
    // While all projects are watched, a single project can't be switched, but its state is still
    // shown.
    m_watch->setEnabled(!stored.watchAllProjects);

    m_pin->setIcon(SettingsSymbols::icon(m_pinned ? SettingsSymbol::pinFill : SettingsSymbol::pin, iconSide,
                                         m_pinned ? SettingsStyle::accent(pal) : SettingsStyle::secondary(pal), ratio));
    m_pin->setToolTip(pinHelp(m_pinned));
    m_pin->setAccessibleName(pinHelp(m_pinned));
    m_up->setIcon(SettingsSymbols::icon(SettingsSymbol::arrowUp, iconSide, SettingsStyle::secondary(pal), ratio));
    m_down->setIcon(SettingsSymbols::icon(SettingsSymbol::arrowDown, iconSide, SettingsStyle::secondary(pal), ratio));

    const std::optional<FigureMenu> menu =
        figureMenu(m_model.snapshot(), m_project.id, m_model.preferredMetricKey(m_project.id));
    // Compares title and choices together. Rebuilding on every refresh would take the actions out
    // of a menu the user has open.
    if (menu != m_figureMenu) {
        m_figureMenu = menu;
        rebuildFigureMenu();
    }
    m_figure->setVisible(m_figureMenu.has_value());

    m_mute->setIcon(SettingsSymbols::icon(m_muted ? SettingsSymbol::bellSlash : SettingsSymbol::bell, 12,
                                          SettingsStyle::secondary(pal), ratio));
    m_mute->setText(muteTitle(m_muted));
    m_mute->setToolTip(muteHelp(m_muted));
}

void ProjectSettingsRow::rebuildFigureMenu()
{
    QMenu* menu = m_figure->menu();
    menu->clear();
    // The button keeps its old text and icon here, which is not seen because refresh hides it when
    // there is no menu.
    if (!m_figureMenu) {
        return;
    }
    m_figure->setText(m_figureMenu->title);
    m_figure->setIcon(
        SettingsSymbols::icon(SettingsSymbol::target, 12, SettingsStyle::secondary(palette()), devicePixelRatioF()));
    for (const auto& [key, title] : m_figureMenu->choices) {
        QAction* action = menu->addAction(title);
        // The key travels with the action, so the triggered slot needs no lookup by title, and two
        // figures with the same label stay distinct.
        action->setData(key);
    }
}

} // namespace pelorin
