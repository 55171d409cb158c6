#pragma once

#include "core/CancelToken.h"
#include "live/LiveStore.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <chrono>
#include <functional>
#include <map>
#include <optional>

namespace pelorin {

class Clock;
class TimerSource;

// When the live store's reads run. Requests of a kind are coalesced: a kind is waiting (its task
// sleeps out the rest of its minimum gap since its last read ended), running, or idle, and a
// request while it waits or runs adds nothing but, while it runs, one follow-up after the gap. A
// minute ticker, two seconds after every whole minute, asks for live traffic and for every other
// kind whose last read is older than the link's threshold (300 s while live, else 60 s).
//
// Gaps and ages are measured on the wall clock; a clock stepped backwards never stalls a kind
// (the wait is one gap at most; a last read in the future counts as stale). Waits run on the timer
// source. Requests are taken only while started. Main thread only.
class LiveReadScheduler final : public QObject
{
public:
    using Read = LiveStore::Read;
    // Runs one read to its end. What it throws (other than Cancelled) is logged; the read still ends.
    using Runner = std::function<QCoro::Task<void>(Read read)>;

    LiveReadScheduler(Clock& clock, TimerSource& timers, Runner runner);
    ~LiveReadScheduler() override;

    // Called when a read has ended, with the time, before its follow-up (if any) is scheduled.
    std::function<void(Read read, const QDateTime& at)> onReadEnded;

    // Takes requests from now on and starts the ticker. Requests nothing by itself.
    void start();
    // Ends the ticker and every waiting task and forgets the requests; a running read finishes,
    // with no follow-up.
    void stop();
    bool isStarted() const { return m_started; }

    // Asks for a read of the kind; `immediately` skips the rest of the gap. Nothing while stopped.
    void request(Read read, bool immediately);
    // Every kind, in LiveStore::allReads() order.
    void requestAll(bool immediately);
    // The ticker's threshold: 300 s while the link is live, else 60 s.
    void setLinkLive(bool live) { m_linkLive = live; }

    // Kinds requested and not yet started; kinds whose read runs; whether a kind's task waits.
    const QSet<Read>& pending() const { return m_pending; }
    const QSet<Read>& running() const { return m_running; }
    bool isWaiting(Read read) const { return m_waiting.count(read) != 0; }
    // When the last read of each kind ended.
    const QMap<Read, QDateTime>& lastEnded() const { return m_lastEnded; }

    // The delay of the next tick: two seconds after the next whole minute, never at once.
    static std::chrono::milliseconds untilNextTick(qint64 nowMilliseconds);

private:
    static QCoro::Task<void> waitThenRun(QPointer<LiveReadScheduler> self, Read read, std::chrono::milliseconds delay,
                                         CancelToken token);
    static QCoro::Task<void> run(QPointer<LiveReadScheduler> self, Read read);
    static QCoro::Task<void> runTicker(QPointer<LiveReadScheduler> self, CancelToken token);
    void tick();
    void ended(Read read);
    void cancelWaiting();

    Clock& m_clock;
    TimerSource& m_timers;
    Runner m_runner;
    bool m_started = false;
    bool m_linkLive = false;
    QSet<Read> m_pending;
    QSet<Read> m_running;
    std::map<Read, CancelSource> m_waiting;
    QMap<Read, QDateTime> m_lastEnded;
    std::optional<CancelSource> m_ticker;
};

} // namespace pelorin
