#pragma once

class QWindow;

namespace pelorin {

// Window placement the desktop decides: whether a window shows on every workspace.
class WorkspacePlacement
{
public:
    // Asks the window manager to show the window on every workspace (before it is shown, and again
    // while it is shown). Does nothing where the desktop offers no such request (Wayland, offscreen).
    static void showOnAllWorkspaces(QWindow* window);
};

} // namespace pelorin
