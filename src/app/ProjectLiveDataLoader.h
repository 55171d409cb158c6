#pragma once

#include "app/ProjectLiveDataOutcome.h"
#include "app/ProjectLiveDataRequest.h"
#include "app/ProjectLiveSnapshotReading.h"
#include "core/CancelToken.h"
#include "core/TimerSource.h"

#include <QCoroTask>
#include <QList>
#include <chrono>
#include <functional>
#include <memory>

namespace pelorin {

// Reads the live data of many projects, a bounded number at a time, giving each project three
// attempts, and hands over each project's outcome as soon as that project is done. Keeps nothing
// between calls.
class ProjectLiveDataLoader
{
public:
    // The wait after failed attempt n (zero-based) before the next one.
    using RetryDelay = std::function<std::chrono::milliseconds(int failedAttempt)>;
    using OutcomeHandler = std::function<void(const ProjectLiveDataOutcome&)>;

    static constexpr int attempts = 3;

    // 2^n seconds: 1 s after the first failure, 2 s after the second.
    static std::chrono::milliseconds defaultRetryDelay(int failedAttempt);

    // Reads every request with at most `maximumConcurrentReads` reads in flight (at least one) and
    // calls `onOutcome` on the main thread with each outcome, in order of completion; a new read
    // starts only after a finished one's outcome has been handed over. An empty `retryDelay` is
    // defaultRetryDelay; waits go through `timers`. Ends when every read has ended. Fails only with
    // Cancelled: when `token` fires, every read in flight is cancelled and waited for, and no further
    // outcome is handed over.
    static QCoro::Task<void> load(QList<ProjectLiveDataRequest> requests,
                                  std::shared_ptr<ProjectLiveSnapshotReading> client, int maximumConcurrentReads,
                                  RetryDelay retryDelay, OutcomeHandler onOutcome, CancelToken token,
                                  TimerSource* timers = &TimerSource::system());

private:
    // One project: its outcome, or Cancelled.
    static QCoro::Task<ProjectLiveDataOutcome> read(ProjectLiveDataRequest request,
                                                    std::shared_ptr<ProjectLiveSnapshotReading> client,
                                                    RetryDelay retryDelay, TimerSource* timers, CancelToken token);
};

} // namespace pelorin
