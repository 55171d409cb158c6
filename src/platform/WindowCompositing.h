#pragma once

#include <optional>

namespace pelorin {

// Whether the display can show a window with transparent parts: the rounded corners and the shadow
// of the app's frameless windows need a compositing manager to blend them with what lies below,
// and a 32-bit visual to carry the transparency. Asked anew at each open: a compositor can start or
// stop at any time.
namespace WindowCompositing {

struct Facts
{
    // A compositing manager owns the _NET_WM_CM_S<screen> selection.
    bool managerRuns = false;
    // The screen offers a 32-bit (ARGB) true-colour visual.
    bool hasArgbVisual = false;

    bool operator==(const Facts&) const = default;
};

// Windows may be translucent only when both hold.
bool allowsTranslucency(const Facts& facts);

// What the X server says now about the app's screen; nothing where there is no X server to ask
// (Wayland, offscreen).
std::optional<Facts> query();

} // namespace WindowCompositing
} // namespace pelorin
