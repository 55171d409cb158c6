#pragma once

#include "core/OncePerTurn.h"
#include "popover/PopoverHeader.h"
#include "popover/PopoverWindowPlacement.h"
#include "popover/PopoverWindowSource.h"
#include "popover/SettingsMenu.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

namespace pelorin {

class Clock;
class LoadingOrError;
class PopoverChrome;
class PopoverHeader;
class PopoverScreen;
class SignInPanel;
class Timer;
class TimerSource;
class WindowFrame;

// The popover: a frameless popup under (or over) the status item on X11, a small ordinary window on
// Wayland, framed by a border (and where the display composites, rounded corners and a shadow). It shows the sign-in
// panel, the loading panel or the live screen, rebuilds at once when shown, at every whole minute while shown and on
// every change of its source (once per event-loop turn, skipped when the content is equal), and runs no timer while
// hidden. Closing it releases its widgets and its window (unless a work card still holds an action's outcome); the next
// open builds them anew, at home.
class PopoverWindow : public QWidget
{
    Q_OBJECT

public:
    enum class Panel
    {
        signIn,
        loading,
        screen,
    };

    PopoverWindow(PopoverWindowSource source, SettingsMenu::Hooks hooks, Clock& clock, TimerSource& timers,
                  QWidget* parent = nullptr);
    ~PopoverWindow() override;

    // The status item's activation: closes the popover when open, else opens it at the anchor (native
    // pixels), else at the tray icon's geometry (logical), else at the cursor. An activation that comes
    // right after a click outside closed the popover is that same click: it does not reopen it.
    void toggle(std::optional<QPoint> anchorNativePixels, std::optional<QRect> iconGeometry = std::nullopt);
    void showAt(std::optional<QPoint> anchorNativePixels, std::optional<QRect> iconGeometry = std::nullopt);
    // Closes on purpose (an action handed focus elsewhere, or a second activation).
    void dismiss();

    static Panel panelFor(bool needsSignIn, bool hasSnapshot);
    // The header of a panel: no board, no assistant while signed out; no shortcut mention while loading.
    static PopoverHeader::State panelHeader(Panel panel, bool isConfigured, const std::optional<PopoverUpdate>& update);

    Panel panel() const { return m_panel; }
    PopoverScreen* screen() const { return m_screen; }
    SignInPanel* signInPanel() const { return m_signIn; }
    LoadingOrError* loadingPanel() const { return m_loading; }
    PopoverHeader* panelHeaderView() const { return m_panelHeader; }
    QDateTime entryTime() const { return m_entryTime; }
    // Rebuilds that assembled new content, and those of them that changed a widget.
    int contentBuilds() const { return m_contentBuilds; }
    int widgetUpdates() const { return m_widgetUpdates; }

    // The frame around the content: its border, and where the display composites, rounded corners
    // and a shadow in a transparent margin.
    WindowFrame& frame() const { return *m_frame; }
    // The popover as seen on the screen, without the shadow's margin.
    QRect visibleFrame() const;

    // Time that a close by an outside click swallows the activation that follows.
    static constexpr std::chrono::milliseconds reopenGuard{400};
    static bool onWayland();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void armMinuteTimer();
    void onMinute();
    void place();
    void applyFrame();
    void handOff();
    void releaseWhileHidden();
    // The source's actions, closing the popover after those that hand focus to another window.
    PopoverActions actions();
    QRect anchorRect(std::optional<QPoint> anchorNativePixels, std::optional<QRect> iconGeometry) const;

    PopoverWindowSource m_source;
    SettingsMenu::Hooks m_hooks;
    Clock& m_clock;
    TimerSource& m_timers;
    Panel m_panel = Panel::loading;
    bool m_panelChosen = false;
    QWidget* m_panelPage = nullptr;
    PopoverHeader* m_panelHeader = nullptr;
    SignInPanel* m_signIn = nullptr;
    LoadingOrError* m_loading = nullptr;
    PopoverScreen* m_screen = nullptr;
    QDateTime m_entryTime;
    std::unique_ptr<Timer> m_minuteTimer;
    OncePerTurn m_rebuild;
    bool m_dirty = true;
    bool m_closingOnPurpose = false;
    std::optional<qint64> m_outsideCloseAt;
    QRect m_anchor;
    WindowFrame* m_frame = nullptr;
    int m_contentBuilds = 0;
    int m_widgetUpdates = 0;
};

} // namespace pelorin
