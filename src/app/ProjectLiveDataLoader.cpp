#include "app/ProjectLiveDataLoader.h"

#include "app/LogCategories.h"
#include "core/Error.h"
#include "core/NextTurn.h"
#include "core/Sleep.h"
#include "platform/DetachedTask.h"

#include <algorithm>
#include <coroutine>
#include <deque>
#include <exception>
#include <optional>

namespace pelorin {

namespace {

// A read that has ended: its outcome, or its failure (cancellation).
struct FinishedRead
{
    std::optional<ProjectLiveDataOutcome> outcome;
    std::exception_ptr failure;
};

// The reads of one load in order of completion, and the load waiting for the next of them.
struct ReadGroup
{
    std::deque<FinishedRead> finished;
    std::coroutine_handle<> waiter;

    void add(FinishedRead read)
    {
        finished.push_back(std::move(read));
        if (waiter) {
            // Resumed from the event loop, never from inside the read that just ended.
            resumeOnNextTurn(std::exchange(waiter, {}));
        }
    }
};

class NextFinishedRead
{
public:
    explicit NextFinishedRead(std::shared_ptr<ReadGroup> group) : m_group(std::move(group)) {}

    bool await_ready() const noexcept { return !m_group->finished.empty(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { m_group->waiter = handle; }
    FinishedRead await_resume()
    {
        FinishedRead read = std::move(m_group->finished.front());
        m_group->finished.pop_front();
        return read;
    }

private:
    std::shared_ptr<ReadGroup> m_group;
};

// Awaits one read and adds its end to the group. Runs detached: the group keeps what it reports.
QCoro::Task<void> track(QCoro::Task<ProjectLiveDataOutcome> read, std::shared_ptr<ReadGroup> group)
{
    FinishedRead finished;
    try {
        ProjectLiveDataOutcome outcome = co_await read;
        finished.outcome = std::move(outcome);
    } catch (...) {
        finished.failure = std::current_exception();
    }
    group->add(std::move(finished));
}

} // namespace

std::chrono::milliseconds ProjectLiveDataLoader::defaultRetryDelay(int failedAttempt)
{
    return std::chrono::milliseconds(1000LL << std::clamp(failedAttempt, 0, 30));
}

QCoro::Task<void> ProjectLiveDataLoader::load(QList<ProjectLiveDataRequest> requests,
                                              std::shared_ptr<ProjectLiveSnapshotReading> client,
                                              int maximumConcurrentReads, RetryDelay retryDelay,
                                              OutcomeHandler onOutcome, CancelToken token, TimerSource* timers)
{
    const qsizetype window = std::max(1, maximumConcurrentReads);
    // Cancelled by the caller's token, or by the load itself when a read fails.
    CancelSource reads(token);
    auto group = std::make_shared<ReadGroup>();
    qsizetype next = 0;
    qsizetype running = 0;
    const auto startNext = [&] {
        const ProjectLiveDataRequest request = requests.at(next++);
        ++running;
        runDetached(track(read(request, client, retryDelay, timers, reads.token()), group), lcApp(),
                    QStringLiteral("a project's live-data read"));
    };

    while (next < requests.size() && running < window) {
        startNext();
    }

    std::exception_ptr failure;
    const auto stop = [&](std::exception_ptr error) {
        failure = std::move(error);
        reads.cancel();
    };
    while (running > 0) {
        NextFinishedRead awaiter(group);
        FinishedRead finished = co_await awaiter;
        --running;
        if (failure) {
            // Draining the reads cancelled after a failure: their outcomes are not handed over.
            continue;
        }
        // A caller that has cancelled gets no further outcome, even of a read that ended just before.
        if (finished.failure || token.isCancelled()) {
            stop(finished.failure ? finished.failure : std::make_exception_ptr(Cancelled()));
            continue;
        }
        if (onOutcome) {
            onOutcome(*finished.outcome);
        }
        if (next < requests.size()) {
            if (token.isCancelled()) {
                stop(std::make_exception_ptr(Cancelled()));
                continue;
            }
            startNext();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<ProjectLiveDataOutcome> ProjectLiveDataLoader::read(ProjectLiveDataRequest request,
                                                                std::shared_ptr<ProjectLiveSnapshotReading> client,
                                                                RetryDelay retryDelay, TimerSource* timers,
                                                                CancelToken token)
{
    // A snapshot read in one attempt is kept for the next; the attempts are shared by both reads.
    std::optional<PelorinProjectLiveSnapshot> snapshot;
    QString lastFailure;
    QString lastLogged;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        try {
            if (!snapshot) {
                PelorinProjectLiveSnapshot fetched = co_await client->liveProjectSnapshot(request.projectID, token);
                token.throwIfCancelled();
                snapshot = std::move(fetched);
            }
            QList<PelorinMetricEvent> metricEvents;
            if (request.needsMetricEvents(*snapshot)) {
                QList<PelorinMetricEvent> fetched = co_await client->liveProjectMetricEvents(request.projectID, token);
                token.throwIfCancelled();
                metricEvents = std::move(fetched);
            }
            co_return ProjectLiveDataOutcome{
                .projectID = request.projectID,
                .liveData = ProjectLiveData::assemble(*snapshot, metricEvents, request.preferredMetricKey),
                .failureMessage = std::nullopt,
            };
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception& error) {
            lastFailure = messageOf(error);
            lastLogged = loggedFailure(error, client->host());
        }
        if (attempt + 1 < attempts) {
            const std::chrono::milliseconds wait = retryDelay ? retryDelay(attempt) : defaultRetryDelay(attempt);
            co_await sleepFor(*timers, wait, token);
        }
    }
    // A snapshot held from an earlier attempt is dropped: a project whose second read keeps failing
    // gets no live data at all.
    qCWarning(lcApp, "live data of project %s failed after %d attempts: %s", qUtf8Printable(request.projectID),
              attempts, qUtf8Printable(lastLogged));
    co_return ProjectLiveDataOutcome{
        .projectID = request.projectID,
        .liveData = std::nullopt,
        .failureMessage = lastFailure,
    };
}

} // namespace pelorin
