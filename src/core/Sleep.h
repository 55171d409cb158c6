#pragma once

#include "core/CancelToken.h"
#include "core/TimerSource.h"

#include <QCoroTask>
#include <chrono>

namespace pelorin {

// Resumes after `delay` on `timers`, or early with Cancelled (thrown) once `token` fires.
// A token that has already fired throws at once, without suspending.
QCoro::Task<void> sleepFor(TimerSource& timers, std::chrono::milliseconds delay, CancelToken token);

} // namespace pelorin
