#pragma once

#include "platform/WindowCompositing.h"

#include <QImage>
#include <QMargins>
#include <QObject>
#include <QRect>
#include <functional>
#include <optional>

class QPainter;
class QWidget;

namespace pelorin {

// The frame of the app's frameless windows (the popover, the assistant panel), so they stand out
// from whatever lies below: a 1-pixel border in the palette's mid colour, and where the display
// composites, rounded corners and a soft shadow drawn in a transparent margin around it. Elsewhere
// the corners stay square and there is no margin. The display is asked at each open.
class WindowFrame : public QObject
{
    Q_OBJECT

public:
    struct Look
    {
        // Rounded corners and a shadow in a transparent margin.
        bool translucent = false;
        int radius = 0;
        // The shadow's room on every side of the visible frame.
        int margin = 0;

        bool operator==(const Look&) const = default;
    };
    using Probe = std::function<std::optional<WindowCompositing::Facts>()>;

    static constexpr int border = 1;
    static constexpr int cornerRadius = 10;
    static constexpr int shadowMargin = 16;

    // Rounded with a shadow only where the display composites; square with its border elsewhere,
    // also where the display cannot be asked.
    static Look lookFor(const std::optional<WindowCompositing::Facts>& facts);

    // Frames `window`, a frameless top-level window whose layout holds its content.
    explicit WindowFrame(QWidget& window);

    // Where the display is asked; the X server by default.
    void setProbe(Probe probe);
    // Asks the display and applies the look. Call while the window is hidden, before it is shown.
    // True when the window's native window was made for the other look: the window must destroy it,
    // as transparency is fixed when a native window is made.
    [[nodiscard]] bool prepare();

    const Look& look() const { return m_look; }
    // The content's distance from the window's edges: the margin and the border.
    QMargins contentMargins() const;
    // The frame as seen, in the window's coordinates: the window without its margin.
    QRect visibleRect() const;
    // The window's geometry for a visible frame at `visible`.
    QRect windowGeometry(const QRect& visible) const;

    // The shadow, the face and the border; the window's paint event calls it.
    void paint(QPainter& painter);
    // What lies outside the rounded face (the shadow, or nothing) and the border, painted over the
    // content so a child drawn into a corner is cut to the curve.
    void paintEdge(QPainter& painter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QImage& shadow();

    QWidget& m_window;
    Probe m_probe;
    Look m_look;
    QWidget* m_edge = nullptr;
    QImage m_shadow;
};

} // namespace pelorin
