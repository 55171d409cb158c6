#pragma once

#include "platform/GlobalHotKey.h"

#include <QDBusConnection>
#include <QString>

namespace pelorin {

// A hot key asked of the desktop's GlobalShortcuts portal (version 1) on `bus`: a pending hot key
// that settles once the portal has answered. A bus without the portal, a portal without that
// interface, and one that sends anything of another shape than the interface's settle as
// noGlobalKeys; a portal that takes too long to answer, as noAnswer until it does. `clock` spaces
// the presses and `timers` time the answers.
GlobalHotKey::Registration createPortalGlobalHotKey(QDBusConnection bus, QKeyCombination combination,
                                                    std::function<void()> action, const GlobalHotKey::Listing& listing,
                                                    Clock& clock, TimerSource& timers);

// The portal's text for keys it is asked to prefer ("ALT+space"), for letters, digits and Space
// with Shift, Ctrl, Alt and Meta; empty for any other key, which leaves the choice to the desktop.
QString portalTrigger(QKeyCombination combination);

} // namespace pelorin
