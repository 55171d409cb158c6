#pragma once

#include "platform/NotificationPermission.h"

namespace pelorin::test {

// Answers every permission request with `granted` and counts the requests.
class FakeNotificationPermission final : public NotificationPermission
{
public:
    bool granted = true;
    int requests = 0;

    QCoro::Task<bool> request() override
    {
        ++requests;
        co_return granted;
    }
};

} // namespace pelorin::test
