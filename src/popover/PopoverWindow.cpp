/*
 * Shows one top-level window whose content is built while open and torn down after it closes.
 * toggle() or showAt() fixes the anchor and shows the window; showEvent() then sets the entry
 * time, arms the minute timer and calls rebuild(), which picks the page, fills it and ends in
 * place(). Source changes and minute ticks come back through rebuild(). Closing ends in
 * hideEvent(), which tells a close on purpose from one by an outside click through
 * m_closingOnPurpose and queues releaseWhileHidden(). At most one of m_screen and m_panelPage is
 * held at a time.
 */
#include "popover/PopoverWindow.h"

#include "core/Clock.h"
#include "core/TimerSource.h"
#include "platform/MemoryTrim.h"
#include "popover/LoadingOrError.h"
#include "popover/PopoverChrome.h"
#include "popover/PopoverHeader.h"
#include "popover/PopoverScreen.h"
#include "popover/SignInPanel.h"
#include "popover/WorkView.h"
#include "shared/WindowFrame.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QThreadPool>
#include <QVBoxLayout>

namespace pelorin {

// The clock and the timer source are kept by reference, so both must outlive the window. Qt closes
// a popup on a click outside by itself; the ordinary window used on Wayland relies on event() for
// that.
PopoverWindow::PopoverWindow(PopoverWindowSource source, SettingsMenu::Hooks hooks, Clock& clock, TimerSource& timers,
                             QWidget* parent)
    : QWidget(parent, onWayland() ? Qt::Window : Qt::Popup | Qt::FramelessWindowHint), m_source(std::move(source)),
      m_hooks(std::move(hooks)), m_clock(clock), m_timers(timers), m_rebuild(this, [this] { rebuild(); })
{
    setWindowTitle(QStringLiteral("Pelorin"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    m_frame = new WindowFrame(*this);
    applyFrame();

    // Settings… and Quit answer their keys also while the menu is closed.
    auto* settingsKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+,")), this);
    connect(settingsKey, &QShortcut::activated, this, [this] {
        handOff();
        if (m_hooks.openSettings) {
            m_hooks.openSettings();
        }
    });
    auto* quitKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), this);
    connect(quitKey, &QShortcut::activated, this, [this] {
        if (m_hooks.quit) {
            m_hooks.quit();
        } else {
            QCoreApplication::quit();
        }
    });

    if (m_source.observe) {
        m_source.observe(this, [this] { scheduleRebuild(); });
    }
}

// Defaulted here because destroying m_minuteTimer needs the complete Timer type, which the header
// only declares.
PopoverWindow::~PopoverWindow() = default;

// Goes by the Qt platform plugin and not by the session: an app running on the xcb plugin under
// XWayland takes the X11 path.
bool PopoverWindow::onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

PopoverWindow::Panel PopoverWindow::panelFor(bool needsSignIn, bool hasSnapshot)
{
    if (needsSignIn) {
        return Panel::signIn;
    }
    return hasSnapshot ? Panel::screen : Panel::loading;
}

PopoverHeader::State PopoverWindow::panelHeader(Panel panel, bool isConfigured,
                                                const std::optional<PopoverUpdate>& update)
{
    if (panel == Panel::signIn) {
        return PopoverHeader::State{false, false, false, update};
    }
    return PopoverHeader::State{isConfigured, true, false, update};
}

void PopoverWindow::toggle(std::optional<QPoint> anchorNativePixels, std::optional<QRect> iconGeometry)
{
    if (isVisible()) {
        dismiss();
        return;
    }
    // Taking the stamp out makes it swallow at most one activation: after an outside close at
    // 1,000 ms, one at 1,300 is dropped and the next, at 1,350, opens.
    const auto closedAt = std::exchange(m_outsideCloseAt, std::nullopt);
    if (closedAt && m_clock.nowMilliseconds() - *closedAt < reopenGuard.count()) {
        return;
    }
    showAt(anchorNativePixels, iconGeometry);
}

void PopoverWindow::showAt(std::optional<QPoint> anchorNativePixels, std::optional<QRect> iconGeometry)
{
    m_anchor = anchorRect(anchorNativePixels, iconGeometry);
    m_outsideCloseAt.reset();
    if (isVisible()) {
        place();
        raise();
        activateWindow();
        return;
    }
    applyFrame();
    show();
    raise();
    activateWindow();
}

// Must run before show(): when prepare() answers true the native window is dropped, and show()
// creates a new one. The margins are read after prepare(), since the shadow's margin depends on
// compositing.
void PopoverWindow::applyFrame()
{
    // Whether the display composites is asked at each open: a compositor may have come or gone.
    if (m_frame->prepare()) {
        destroy();
    }
    const QMargins margins = m_frame->contentMargins();
    setFixedWidth(PopoverChrome::width + margins.left() + margins.right());
}

QRect PopoverWindow::visibleFrame() const
{
    return m_frame->visibleRect().translated(pos());
}

void PopoverWindow::dismiss()
{
    if (!isVisible()) {
        return;
    }
    // hide() delivers hideEvent() before it returns, so the flag has to be up around the call;
    // otherwise the close would be stamped as an outside click and an activation within 400 ms
    // ignored.
    m_closingOnPurpose = true;
    hide();
    m_closingOnPurpose = false;
}

void PopoverWindow::handOff()
{
    dismiss();
}

// Wraps three actions so that the popover closes after them; act stays as it is, so a work action
// leaves the popover open. Each wrapper copies the source's function before the member is
// overwritten and calls that copy. The QPointer covers a window deleted while the action runs.
PopoverActions PopoverWindow::actions()
{
    PopoverActions actions = m_source.actions ? m_source.actions() : PopoverActions{};
    const QPointer<PopoverWindow> self(this);
    actions.openBoard = [self, open = actions.openBoard](const std::optional<QString>& projectID) {
        open(projectID);
        if (self) {
            self->dismiss();
        }
    };
    actions.askNimbra = [self, ask = actions.askNimbra] {
        ask();
        if (self) {
            self->dismiss();
        }
    };
    actions.installUpdate = [self, install = actions.installUpdate] {
        install();
        if (self) {
            self->dismiss();
        }
    };
    return actions;
}

QRect PopoverWindow::anchorRect(std::optional<QPoint> anchorNativePixels, std::optional<QRect> iconGeometry) const
{
    QList<PopoverWindowPlacement::Screen> screens;
    for (QScreen* screen : QGuiApplication::screens()) {
        screens.append({screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio()});
    }
    if (anchorNativePixels) {
        if (const auto logical = PopoverWindowPlacement::logicalFromNative(*anchorNativePixels, screens)) {
            return QRect(*logical, QSize(1, 1));
        }
    }
    if (iconGeometry && iconGeometry->isValid()) {
        return *iconGeometry;
    }
    return QRect(QCursor::pos(), QSize(1, 1));
}

void PopoverWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Set before rebuild(), which builds the content for this time. isVisible() is already true
    // inside a show event, so rebuild() does not turn back.
    m_entryTime = m_clock.now();
    armMinuteTimer();
    rebuild();
}

void PopoverWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_minuteTimer.reset();
    if (!m_closingOnPurpose) {
        // Closed by a click elsewhere (or by losing activation): that click may be the status item's own.
        m_outsideCloseAt = m_clock.nowMilliseconds();
    }
    // On a later turn: the click that closed it may still be inside one of the widgets.
    QMetaObject::invokeMethod(
        this, [this] { releaseWhileHidden(); }, Qt::QueuedConnection);
}

void PopoverWindow::releaseWhileHidden()
{
    // The call was queued, so the popover may be open again by now; a work card that holds an
    // outcome keeps the screen alive for the next open.
    if (isVisible() || (m_screen && m_screen->workView()->holdsAnOutcome())) {
        return;
    }
    // The app stays resident for hours with the popover closed: its widgets, their paint caches and
    // the window's buffer go, and the next open builds them again.
    QObject* released = nullptr;
    const auto drop = [&released](QWidget* page) {
        if (page) {
            page->hide();
            page->deleteLater();
            released = page;
        }
    };
    drop(std::exchange(m_screen, nullptr));
    drop(std::exchange(m_panelPage, nullptr));
    m_panelHeader = nullptr;
    m_signIn = nullptr;
    m_loading = nullptr;
    m_panelChosen = false;
    m_dirty = true;
    destroy();
    if (released) {
        // deleteLater() has freed nothing yet, so the trim waits for the page's destruction, then
        // runs on a pool thread to keep the event loop free. The lambda captures nothing of the
        // window and can run after it is gone.
        connect(released, &QObject::destroyed,
                [] { QThreadPool::globalInstance()->start([] { MemoryTrim::releaseFreedMemory(); }); });
    }
}

void PopoverWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_frame->paint(painter);
}

void PopoverWindow::mousePressEvent(QMouseEvent* event)
{
    // The shadow's transparent margin is not the popover: a click there closes it like one outside.
    if (!m_frame->visibleRect().contains(event->position().toPoint())) {
        event->accept();
        // hide() and not dismiss(): the close counts as an outside one, so the reopen guard
        // applies.
        hide();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool PopoverWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate && onWayland() && isVisible()) {
        hide();
    }
    return QWidget::event(event);
}

// Waits for the next whole minute: at 125,000 ms the remainder is 5,000 and the wait 55,000;
// exactly on a minute it is the full 60,000. Adding 60,000 and taking the remainder again keeps it
// from 0 to 59,999 even for a negative clock value. Each tick arms the next wait from the clock,
// so lateness does not add up.
void PopoverWindow::armMinuteTimer()
{
    const qint64 now = m_clock.nowMilliseconds();
    const qint64 untilNextMinute = 60'000 - ((now % 60'000) + 60'000) % 60'000;
    m_minuteTimer = m_timers.start(std::chrono::milliseconds(untilNextMinute), [this] { onMinute(); });
}

void PopoverWindow::onMinute()
{
    const qint64 now = m_clock.nowMilliseconds();
    // Rounded down to the minute: a tick at 120,040 ms builds the content for 120,000.
    m_entryTime = QDateTime::fromMSecsSinceEpoch(now - ((now % 60'000) + 60'000) % 60'000, Qt::UTC);
    armMinuteTimer();
    rebuild();
}

void PopoverWindow::scheduleRebuild()
{
    if (!isVisible()) {
        m_dirty = true; // shown again means rebuilt at once
        return;
    }
    m_rebuild.request();
}

void PopoverWindow::rebuild()
{
    // A request made while open can come due after the close; building then would bring back
    // widgets that releaseWhileHidden() is there to drop.
    if (!isVisible()) {
        m_dirty = true;
        return;
    }
    m_dirty = false;
    const Panel panel =
        panelFor(m_source.needsSignIn && m_source.needsSignIn(), m_source.hasSnapshot && m_source.hasSnapshot());
    m_panel = panel;
    m_panelChosen = true;

    if (panel == Panel::screen) {
        if (m_panelPage) {
            // Deletion waits for the event loop, so the page is hidden at once; the layout skips
            // hidden widgets and the old page takes no room beside the new one.
            m_panelPage->hide();
            m_panelPage->deleteLater();
            m_panelPage = nullptr;
            m_panelHeader = nullptr;
            m_signIn = nullptr;
            m_loading = nullptr;
        }
        if (!m_screen) {
            m_screen = new PopoverScreen(m_hooks, this);
            layout()->addWidget(m_screen);
            m_screen->show();
            connect(m_screen, &PopoverScreen::handedOff, this, &PopoverWindow::handOff);
            connect(m_screen, &PopoverScreen::preferredHeightChanged, this, &PopoverWindow::place);
        }
        // content has no fallback here, so a source whose hasSnapshot can answer true must set it.
        const PopoverContent content = m_source.content(m_entryTime);
        ++m_contentBuilds;
        if (m_screen->setContent(content, actions())) {
            ++m_widgetUpdates;
        }
    } else {
        if (m_screen) {
            // A screen made again later starts at home.
            m_screen->hide();
            m_screen->deleteLater();
            m_screen = nullptr;
        }
        // One page holds both panels; going from sign-in to loading switches their visibility and
        // keeps the widgets.
        if (!m_panelPage) {
            m_panelHeader = new PopoverHeader(m_hooks);
            auto* panels = new QWidget;
            auto* stack = new QVBoxLayout(panels);
            stack->setContentsMargins(0, 0, 0, 0);
            m_signIn = new SignInPanel(m_source.signInOperations);
            m_loading = new LoadingOrError(m_source.refresh);
            stack->addWidget(m_signIn);
            stack->addWidget(m_loading);
            m_panelPage = new PopoverChrome(m_panelHeader, panels, 14, this);
            layout()->addWidget(m_panelPage);
            m_panelPage->show();
            connect(m_panelHeader, &PopoverHeader::handedOff, this, &PopoverWindow::handOff);
        }
        const auto update = m_source.update ? m_source.update() : std::nullopt;
        m_panelHeader->setState(panelHeader(panel, m_source.isConfigured && m_source.isConfigured(), update),
                                actions());
        m_signIn->setVisible(panel == Panel::signIn);
        m_loading->setVisible(panel == Panel::loading);
        if (panel == Panel::signIn && m_source.signIn) {
            m_signIn->setState(m_source.signIn());
        }
        if (panel == Panel::loading && m_source.loading) {
            m_loading->setState(m_source.loading());
        }
    }
    place();
}

void PopoverWindow::place()
{
    int height = 0;
    if (m_screen) {
        height = m_screen->preferredHeight();
    } else if (m_panelPage) {
        QLayout* layout = m_panelPage->layout();
        // Applies pending layout changes, such as a panel just shown or hidden, so that the height
        // read next is not a stale one.
        layout->activate();
        height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(PopoverChrome::width)
                                             : layout->totalSizeHint().height();
    }
    if (height <= 0) {
        return;
    }
    // The frame as seen: the content inside its border. Placement and clamping go by it; the
    // shadow's margin may reach past the screen's edge or over the panel.
    const int border = WindowFrame::border;
    const QSize visible(PopoverChrome::width + 2 * border, height + 2 * border);
    if (onWayland()) {
        // The compositor places the window; only its size is ours.
        resize(m_frame->windowGeometry(QRect(QPoint(0, 0), visible)).size());
        return;
    }
    QList<PopoverWindowPlacement::Screen> screens;
    for (QScreen* screen : QGuiApplication::screens()) {
        screens.append({screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio()});
    }
    const auto screen = PopoverWindowPlacement::screenFor(m_anchor, screens);
    if (!screen) {
        resize(m_frame->windowGeometry(QRect(QPoint(0, 0), visible)).size());
        return;
    }
    const QRect placed = PopoverWindowPlacement::place(m_anchor, visible, *screen);
    // Told at each placement on a screen, so the cap is lifted again once the content fits: a
    // frame of 1,100 in an area 1,040 high is capped, one of 900 is not.
    if (m_screen) {
        m_screen->setHeightCapped(placed.height() < visible.height());
    }
    const QRect frame = m_frame->windowGeometry(placed);
    // Setting an unchanged geometry still reaches the window system and repaints everything.
    if (geometry() != frame) {
        // The fixed height is the window's minimum and maximum, so it has to change first;
        // setGeometry() would otherwise be held to the old height.
        setFixedHeight(frame.height());
        setGeometry(frame);
    }
}

} // namespace pelorin
