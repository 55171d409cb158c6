/*
 * Creates the settings window at the first open, picks its tab and brings it forward, then repeats
 * the last step once when a timer fires. open keeps the timer and the click's time stamp as
 * members for settle, which passes the same stamp on. The repeated step chooses its window afresh
 * among the app's top-level widgets, so it may act on another window than the one opened.
 */
#include "settings/SettingsWindow.h"

#include "app/AppModel.h"
#include "core/TimerSource.h"
#include "platform/WindowActivation.h"

#include <QApplication>
#include <QPointer>
#include <QWindow>
#include <chrono>

namespace pelorin {

namespace {

constexpr std::chrono::milliseconds settleDelay{150};

// Windows that float above the others or never take the focus (the assistant panel, popups,
// tooltips) are not what the user asked for.
bool isNormalFocusable(const QWidget& window)
{
    // Popup and tooltip types contain the Qt::Window bit, so the type is compared whole; a flag
    // test would let them through.
    const Qt::WindowType type = window.windowType();
    if (type != Qt::Window && type != Qt::Dialog) {
        return false;
    }
    const Qt::WindowFlags flags = window.windowFlags();
    return !(flags & Qt::WindowStaysOnTopHint) && !(flags & Qt::WindowDoesNotAcceptFocus) &&
           !window.testAttribute(Qt::WA_ShowWithoutActivating);
}

} // namespace

SettingsWindow::SettingsWindow(AppModel& model, TimerSource& timers, NotificationPermission* permission,
                               UpdateFeature* update, QObject* parent)
    : QObject(parent), m_model(model), m_timers(timers), m_permission(permission), m_update(update)
{}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::open(std::optional<SettingsView::Pane> pane, std::optional<quint32> userTime)
{
    const SettingsView::Pane chosen = pane.value_or(SettingsView::initialPane(m_model.needsSignIn()));
    if (!m_view) {
        m_view = std::make_unique<SettingsView>(m_model, m_permission, chosen, m_update);
    } else if (!m_view->isVisible()) {
        m_view->setPane(chosen);
    } else if (pane) {
        m_view->setPane(*pane);
    }
    m_userTime = userTime;
    bringForward(*m_view, userTime);

    QPointer<SettingsWindow> self(this);
    // Opening again within 150 ms replaces the stored timer. The guarded pointer makes a callback
    // that arrives after this object is gone do nothing.
    m_settle = m_timers.start(settleDelay, [self] {
        if (self) {
            self->settle();
        }
    });
}

void SettingsWindow::settle()
{
    // Keep the timer alive until its callback has returned.
    const std::unique_ptr<Timer> fired = std::move(m_settle);
    if (QWidget* target = settleTarget(QApplication::topLevelWidgets())) {
        bringForward(*target, m_userTime);
    }
}

QWidget* SettingsWindow::settleTarget(const QList<QWidget*>& windows)
{
    // The name search covers the whole list first, so a shown Settings window wins even when an
    // ordinary window stands before it.
    for (QWidget* window : windows) {
        if (window->isVisible() && window->objectName().contains(QStringLiteral("Settings"))) {
            return window;
        }
    }
    for (QWidget* window : windows) {
        if (window->isVisible() && isNormalFocusable(*window)) {
            return window;
        }
    }
    return nullptr;
}

void SettingsWindow::bringForward(QWidget& window, std::optional<quint32> userTime)
{
    if (window.isMinimized()) {
        // Clears just the minimised bit, so a maximised window comes back maximised.
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    }
    window.show();
    window.raise();
    window.activateWindow();
    if (QWindow* handle = window.windowHandle()) {
        WindowActivation::activate(*handle, userTime);
    }
}

} // namespace pelorin
