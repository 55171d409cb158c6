#pragma once

#include <QCoroTask>

namespace pelorin {

// Whether the app may post notifications. Asked when the user turns notifications on. On Linux
// permission is granted when a notification server runs (or can be started) on the session bus
// and answers.
class NotificationPermission
{
public:
    virtual ~NotificationPermission() = default;

    // Asks, and gives whether notifications may be posted. Never throws: a failed request counts
    // as refused. Runs on the main thread.
    virtual QCoro::Task<bool> request() = 0;
};

} // namespace pelorin
