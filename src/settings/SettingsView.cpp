/*
 * Builds the settings window from four panes in a tab widget and keeps its height matched to the
 * pane on show. Tabs and Pane values share one numbering, which ties selection, icons and panes
 * together. A tab change leads to fitToPane, and a palette change leads to new tab icons, as their
 * colour is fixed when they are made.
 */
#include "settings/SettingsView.h"

#include "app/AppModel.h"
#include "settings/AccountSettingsPane.h"
#include "settings/GeneralSettingsPane.h"
#include "settings/NotificationSettingsPane.h"
#include "settings/ProjectSettingsPane.h"

#include <QEvent>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace pelorin {

namespace {
// The order must match the enum's: tabs are added in this order, while setPane and updateTabIcons
// cast a Pane straight to a tab index.
constexpr SettingsView::Pane allPanes[] = {SettingsView::Pane::general, SettingsView::Pane::notifications,
                                           SettingsView::Pane::projects, SettingsView::Pane::account};
constexpr int tabIconSide = 16;
} // namespace

QString SettingsView::title(Pane pane)
{
    switch (pane) {
    case Pane::general:
        return QStringLiteral("General");
    case Pane::notifications:
        return QStringLiteral("Notifications");
    case Pane::projects:
        return QStringLiteral("Projects");
    case Pane::account:
        return QStringLiteral("Account");
    }
    return {};
}

SettingsSymbol SettingsView::symbol(Pane pane)
{
    switch (pane) {
    case Pane::general:
        return SettingsSymbol::gear;
    case Pane::notifications:
        return SettingsSymbol::bellBadge;
    case Pane::projects:
        return SettingsSymbol::stack;
    case Pane::account:
        return SettingsSymbol::personCircle;
    }
    return SettingsSymbol::gear;
}

SettingsView::Pane SettingsView::initialPane(bool needsSignIn)
{
    return needsSignIn ? Pane::account : Pane::general;
}

QString SettingsView::identifier()
{
    return QStringLiteral("pelorin.Settings");
}

SettingsView::SettingsView(AppModel& model, NotificationPermission* permission, Pane pane, UpdateFeature* update,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), m_model(model), m_tabs(new QTabWidget(this)),
      m_general(new GeneralSettingsPane(model, update)),
      m_notifications(new NotificationSettingsPane(model, permission)), m_projects(new ProjectSettingsPane(model)),
      m_account(new AccountSettingsPane(model))
{
    setObjectName(identifier());
    setWindowTitle(QStringLiteral("Pelorin Helper Settings"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedWidth(fixedWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(m_tabs);
    m_tabs->setDocumentMode(true);
    m_tabs->tabBar()->setExpanding(false);
    m_tabs->setIconSize(QSize(tabIconSide, tabIconSide));
    // The panes were created without a parent; addTab hands each one to the tab widget, which owns
    // it from then on.
    for (Pane each : allPanes) {
        m_tabs->addTab(paneWidget(each), title(each));
    }
    updateTabIcons();
    // Selecting the pane before connecting keeps this selection from causing a resize of its own.
    // The direct call below then fits once, also when the pane is the first tab and no change is
    // signalled.
    setPane(pane);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { fitToPane(); });
    fitToPane();
}

SettingsPane* SettingsView::paneWidget(Pane pane) const
{
    switch (pane) {
    case Pane::general:
        return m_general;
    case Pane::notifications:
        return m_notifications;
    case Pane::projects:
        return m_projects;
    case Pane::account:
        return m_account;
    }
    return m_general;
}

SettingsView::Pane SettingsView::pane() const
{
    // currentIndex is -1 when no tab is current; the clamp turns that into general.
    return allPanes[std::clamp(m_tabs->currentIndex(), 0, 3)];
}

void SettingsView::setPane(Pane pane)
{
    m_tabs->setCurrentIndex(static_cast<int>(pane));
}

void SettingsView::fitToPane(bool withinScreen)
{
    auto* shown = qobject_cast<SettingsPane*>(m_tabs->currentWidget());
    if (!shown) {
        return;
    }
    const QMargins margins = layout()->contentsMargins();
    // Content, tab bar and layout margins add up: a pane of 400 with a tab bar of 30 and margins
    // of 8 and 0 gives 438. On a screen with 460 available the cap is 460 - 60 = 400, so the
    // window gets 400.
    int height = shown->fittingHeight() + m_tabs->tabBar()->sizeHint().height() + margins.top() + margins.bottom();
    if (const QScreen* screen = this->screen(); screen && withinScreen) {
        height = std::min(height, screen->availableGeometry().height() - 60);
    }
    resize(fixedWidth, height);
}

void SettingsView::updateTabIcons()
{
    const QColor colour = palette().color(QPalette::WindowText);
    for (Pane each : allPanes) {
        m_tabs->setTabIcon(static_cast<int>(each),
                           SettingsSymbols::icon(symbol(each), tabIconSide, colour, devicePixelRatioF()));
    }
}

void SettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        updateTabIcons();
    }
}

} // namespace pelorin
