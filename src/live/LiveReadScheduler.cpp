/*
 * Decides when each kind of read runs and keeps two reads of one kind from overlapping. A request
 * marks the kind as pending and, if it is idle, starts a waiting task; that task hands over to
 * `run`, which calls the runner, and `ended` notes the time and schedules a follow-up if the kind
 * was requested meanwhile. The ticker feeds the same path through `request`. The coroutines hold a
 * QPointer and a token and check both after a wait, because the scheduler may be stopped or
 * destroyed while they sleep.
 */
#include "live/LiveReadScheduler.h"

#include "core/Clock.h"
#include "core/Error.h"
#include "core/NextTurn.h"
#include "core/Sleep.h"
#include "core/TimerSource.h"
#include "live/LogCategories.h"
#include "platform/DetachedTask.h"

#include <algorithm>

namespace pelorin {

namespace {

using std::chrono::milliseconds;

} // namespace

LiveReadScheduler::LiveReadScheduler(Clock& clock, TimerSource& timers, Runner runner)
    : m_clock(clock), m_timers(timers), m_runner(std::move(runner))
{}

LiveReadScheduler::~LiveReadScheduler()
{
    if (m_ticker) {
        m_ticker->cancel();
    }
    cancelWaiting();
}

void LiveReadScheduler::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    if (m_ticker) {
        m_ticker->cancel();
    }
    // A new source for each start: the token of an earlier ticker stays cancelled and cannot come
    // back to life.
    m_ticker.emplace();
    runDetached(runTicker(this, m_ticker->token()), lcLive(), QStringLiteral("the minute ticker"));
}

void LiveReadScheduler::stop()
{
    m_started = false;
    if (m_ticker) {
        m_ticker->cancel();
        m_ticker.reset();
    }
    cancelWaiting();
    m_pending.clear();
}

void LiveReadScheduler::cancelWaiting()
{
    // Cancelling tells the sleeping tasks to give up; clearing the map as well lets a later
    // request for the same kind start a new wait at once.
    for (auto& [read, source] : m_waiting) {
        source.cancel();
    }
    m_waiting.clear();
}

void LiveReadScheduler::request(Read read, bool immediately)
{
    if (!m_started) {
        return;
    }
    // Marked before the early return below: for a running read, this mark is what makes `ended`
    // schedule the follow-up.
    m_pending.insert(read);
    if (m_waiting.count(read) || m_running.contains(read)) {
        return;
    }
    const milliseconds gap = LiveStore::minimumGap(read);
    milliseconds delay{0};
    if (!immediately) {
        const auto last = m_lastEnded.constFind(read);
        if (last != m_lastEnded.constEnd()) {
            // With a gap of 10 s and a last read that ended 4 s ago, the wait is 6 s; after 15 s
            // it is zero. A kind that has not ended a read yet does not wait either.
            const milliseconds elapsed{last->msecsTo(m_clock.now())};
            // A wall clock stepped backwards makes `elapsed` negative: wait one gap at most.
            delay = std::clamp(gap - elapsed, milliseconds(0), gap);
        }
    }
    CancelSource source;
    // Entered before the task is created, because the task removes this entry when its wait is
    // over.
    m_waiting.emplace(read, source);
    runDetached(waitThenRun(this, read, delay, source.token()), lcLive(),
                QStringLiteral("waiting for the %1 read").arg(LiveStore::nameOf(read)));
}

void LiveReadScheduler::requestAll(bool immediately)
{
    for (Read read : LiveStore::allReads()) {
        request(read, immediately);
    }
}

QCoro::Task<void> LiveReadScheduler::waitThenRun(QPointer<LiveReadScheduler> self, Read read,
                                                 std::chrono::milliseconds delay, CancelToken token)
{
    if (delay > milliseconds(0)) {
        try {
            co_await sleepFor(self->m_timers, delay, token);
        } catch (const Cancelled&) {
        }
    } else {
        // Never inside the call that asked for the read.
        NextTurn turn;
        co_await turn;
    }
    // The token is checked before the map is touched: after a stop and a new start, the entry for
    // this kind may belong to a newer task.
    if (token.isCancelled() || !self) {
        co_return;
    }
    self->m_waiting.erase(read);
    runDetached(run(self, read), lcLive(), QStringLiteral("the %1 read").arg(LiveStore::nameOf(read)));
}

QCoro::Task<void> LiveReadScheduler::run(QPointer<LiveReadScheduler> self, Read read)
{
    // Taking the mark off before the read starts separates the request being served from one that
    // arrives during the read.
    if (!self->m_pending.remove(read)) {
        co_return;
    }
    self->m_running.insert(read);
    std::exception_ptr failure;
    try {
        auto task = self->m_runner(read);
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        self->ended(read);
    }
    // The read has ended either way; what it let escape goes to the log through runDetached.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void LiveReadScheduler::ended(Read read)
{
    const QDateTime now = m_clock.now();
    // The kind is idle and its end time noted before the callback runs, so a request made from the
    // callback is accepted and measures its gap from this read.
    m_running.remove(read);
    m_lastEnded.insert(read, now);
    // The callback announces a change; whoever listens may drop the store and this with it.
    QPointer<LiveReadScheduler> self = this;
    if (onReadEnded) {
        onReadEnded(read, now);
    }
    if (!self) {
        return;
    }
    if (!m_started) {
        m_pending.remove(read);
    } else if (m_pending.contains(read)) {
        // The end time was just set, so the follow-up waits about a full gap. If the callback
        // already asked, this call finds the kind waiting and adds nothing.
        request(read, false);
    }
}

std::chrono::milliseconds LiveReadScheduler::untilNextTick(qint64 now)
{
    // The double remainder keeps the offset within 0 to 59'999 for negative times too. At 125'000
    // ms the minute starts at 120'000 and the delay is 57'000, which puts the tick at 182'000.
    const qint64 minuteStart = now - ((now % 60'000) + 60'000) % 60'000;
    return milliseconds(minuteStart + 60'000 + 2'000 - now);
}

QCoro::Task<void> LiveReadScheduler::runTicker(QPointer<LiveReadScheduler> self, CancelToken token)
{
    while (self && !token.isCancelled()) {
        // Worked out anew from the clock for each round, so late wake-ups do not add up.
        const milliseconds delay = untilNextTick(self->m_clock.nowMilliseconds());
        try {
            co_await sleepFor(self->m_timers, delay, token);
        } catch (const Cancelled&) {
        }
        if (token.isCancelled() || !self) {
            co_return;
        }
        self->tick();
    }
}

void LiveReadScheduler::tick()
{
    // Live traffic is requested without an age check; its minimum gap still applies.
    request(Read::live, false);
    const milliseconds threshold = m_linkLive ? LiveStore::staleWhileLive : LiveStore::staleOtherwise;
    const QDateTime now = m_clock.now();
    for (Read read : LiveStore::allReads()) {
        if (read == Read::live) {
            continue;
        }
        const auto last = m_lastEnded.constFind(read);
        // Not read to an end so far, so there is no age to compare and the kind is due.
        if (last == m_lastEnded.constEnd()) {
            request(read, false);
            continue;
        }
        const qint64 age = last->msecsTo(now);
        // A negative age means the wall clock went back: count the kind as stale rather than stall it.
        if (age >= threshold.count() || age < 0) {
            request(read, false);
        }
    }
}

} // namespace pelorin
