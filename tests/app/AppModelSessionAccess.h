#pragma once

#include "app/AppModel.h"

namespace pelorin {

// What the tests read of the model's session state, which the model keeps to itself: the session
// token's read and the browser sign-in task.
struct AppModelSessionAccess
{
    static const SessionController& session(const AppModel& model) { return model.m_sessionController; }
};

} // namespace pelorin
