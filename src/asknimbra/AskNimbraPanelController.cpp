/*
 * Creates the assistant's window when it is first shown, places it and gives the keyboard to its
 * question field. The session belongs to this controller and the view in the window only refers to
 * it, so the session has to outlive the window. The window is held by a weak pointer, which both
 * the visibility check and the close action test before use.
 */
#include "asknimbra/AskNimbraPanelController.h"

#include "asknimbra/AskNimbraWindow.h"
#include "platform/WorkspacePlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <cmath>

namespace pelorin {

AskNimbraPanelController::AskNimbraPanelController(std::unique_ptr<AskNimbraSession> session,
                                                   AskNimbraView::Actions actions, Clock& clock, TimerSource& timers,
                                                   QObject* parent)
    : QObject(parent), m_session(std::move(session)), m_actions(std::move(actions)), m_clock(clock), m_timers(timers)
{}

AskNimbraPanelController::~AskNimbraPanelController()
{
    // The view in the window refers to the session, and members are destroyed after this body, so
    // the window must go first. A window already gone reads as null here, and deleting null does
    // nothing.
    delete m_panel.data();
}

bool AskNimbraPanelController::isVisible() const
{
    return m_panel && m_panel->isVisible();
}

QPoint AskNimbraPanelController::placement(const QRect& available, const QSize& size)
{
    // On an area 1920 wide starting at 0, a 620 wide panel gets x = 650. Adding the area's own
    // origin keeps it right on a second screen.
    const int x = available.x() + (available.width() - size.width()) / 2;
    const int y = available.y() + int(std::lround(available.height() * 0.22));
    return {x, y};
}

QScreen* AskNimbraPanelController::targetScreen()
{
    if (QScreen* underCursor = QGuiApplication::screenAt(QCursor::pos())) {
        return underCursor;
    }
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        return primary;
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

void AskNimbraPanelController::makePanel()
{
    auto* window = new AskNimbraWindow();
    AskNimbraView::Actions actions = m_actions;
    QPointer<AskNimbraWindow> weakWindow(window);
    actions.close = [weakWindow] {
        if (weakWindow) {
            weakWindow->hide();
        }
    };
    auto* view = new AskNimbraView(*m_session, std::move(actions), m_clock, m_timers, window);
    window->setContent(view);
    m_panel = window;
    m_view = view;
}

void AskNimbraPanelController::show()
{
    if (!m_panel) {
        makePanel();
    }
    m_panel->prepareFrame();
    m_panel->ensurePolished();
    m_panel->adjustSize();
    // Wayland lets the compositor place windows; elsewhere the panel goes near the top of the screen
    // the user is looking at.
    if (!QGuiApplication::platformName().startsWith(QLatin1StringView("wayland"))) {
        if (QScreen* screen = targetScreen()) {
            m_panel->moveVisibleTo(placement(screen->availableGeometry(), m_panel->visibleSize()));
        }
    }
    // Asking for the id makes Qt create the native window; until then windowHandle() can be null.
    m_panel->winId();
    WorkspacePlacement::showOnAllWorkspaces(m_panel->windowHandle());
    m_panel->show();
    WorkspacePlacement::showOnAllWorkspaces(m_panel->windowHandle());
    m_panel->raise();
    m_panel->activateWindow();
    m_view->focusQuestion();
}

void AskNimbraPanelController::hide()
{
    if (m_panel) {
        m_panel->hide();
    }
}

void AskNimbraPanelController::toggle()
{
    if (isVisible()) {
        hide();
    } else {
        show();
    }
}

} // namespace pelorin
