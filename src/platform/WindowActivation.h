#pragma once

#include <QtGlobal>
#include <optional>

class QWindow;

namespace pelorin {

// Brings a window of this app in front of other apps' windows and gives it the focus.
class WindowActivation
{
public:
    WindowActivation() = delete;

    // Raises the shown window and asks for the focus (a widget's window is shown and restored from
    // the minimised state by the widget first). `userTime` is the desktop's time stamp of the user
    // action that asked for the window (a tray menu's click), when known: window managers that
    // prevent focus stealing compare it with the user's last action elsewhere, and refuse an
    // activation that seems older.
    static void activate(QWindow& window, std::optional<quint32> userTime = std::nullopt);
};

} // namespace pelorin
