#pragma once

#include "platform/WakeMonitor.h"

#include <QDBusConnection>
#include <memory>

namespace pelorin {

// Announces a wake when logind on `bus` says PrepareForSleep(false). A bus that is not there, or a
// subscription the bus refuses, is logged: the app then works on without wake signals.
std::unique_ptr<WakeMonitor> makeLogindWakeMonitor(QDBusConnection bus);

} // namespace pelorin
