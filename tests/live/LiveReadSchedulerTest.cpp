/*
 * Drives LiveReadScheduler on virtual time and checks when it starts reads, how it spaces them and
 * what stopping or dropping it does. The fixture hands the scheduler a fake read that notes its
 * start, lasts a set time and may fail, and it collects the reported ends. Timers and the wall
 * clock are separate, so a test can shift one without the other. A test usually sets durations,
 * calls start, makes requests and then moves time with runTo, which lets timers and queued events
 * take effect in order.
 */
#include "live/LiveReadScheduler.h"

#include "core/Error.h"
#include "core/Sleep.h"
#include "support/CapturingLog.h"
#include "support/VirtualTime.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace pelorin;
using namespace pelorin::test;

namespace {

using Read = LiveStore::Read;
using std::chrono::milliseconds;

// 2024-05-06 12:00:30 UTC: the first tick falls at 12:01:02, 32 s later.
constexpr qint64 start = 1'714'996'830'000;
constexpr qint64 second = 1'000;

// The timers' time plus a step: a wall clock the system can set while timers keep their pace.
class SteppedClock final : public Clock
{
public:
    // Keeps a reference, so the base time has to outlive this clock.
    explicit SteppedClock(const VirtualTime& base) : m_base(base) {}
    qint64 nowMilliseconds() const override { return m_base.nowMilliseconds() + step; }
    // Milliseconds added to the timers' time. Changing it moves the wall clock at once, while
    // timers that are already set keep their due time.
    qint64 step = 0;

private:
    const VirtualTime& m_base;
};

enum class Failure
{
    none,
    error,
    cancelled,
};

// The parameters are taken by value or as a pointer, because the coroutine may outlive the call
// that started it and a reference to a caller's local would dangle.
QCoro::Task<void> fakeRead(TimerSource* timers, milliseconds duration, Failure failure)
{
    // A read without a duration never suspends and ends within the call. The function is still a
    // coroutine, so a failure is carried by the task and does not escape from the call itself.
    if (duration > milliseconds(0)) {
        co_await sleepFor(*timers, duration, CancelToken());
    }
    // Failing comes after the wait, so a failing read takes as long as a successful one and its
    // end can be timed in the same way.
    if (failure == Failure::error) {
        throw std::runtime_error("boom");
    }
    if (failure == Failure::cancelled) {
        throw Cancelled();
    }
}

// A scheduler whose reads take a set time on the virtual timers and report when they start.
class LiveReadSchedulerTest : public ::testing::Test
{
protected:
    // The order of these members matters: wall refers to time and has to be built after it.
    VirtualTime time{start};
    SteppedClock wall{time};
    CapturingLog log{{QStringLiteral("pelorin.live")}};
    // A kind without an entry gets a zero duration, so a test sets only the kinds that should take
    // time.
    QMap<Read, milliseconds> durations;
    Failure failure = Failure::none;
    // Timer time of every read's start, per kind.
    QMap<Read, QList<qint64>> starts;
    // The kinds and end times that the scheduler passed to onReadEnded, in the order of the calls.
    QList<std::pair<Read, QDateTime>> ended;
    std::unique_ptr<LiveReadScheduler> scheduler;

    LiveReadSchedulerTest() { scheduler = makeScheduler(); }

    // Reads sleep on the timers held by this fixture, so they have to finish before those members
    // are destroyed. The scheduler goes first; otherwise its minute ticks could keep giving the
    // loop below new timers.
    ~LiveReadSchedulerTest() override
    {
        scheduler.reset();
        // Reads still running end in their own time.
        drainEvents();
        // A nextDue of -1 means that no timer is left. Each round wakes what is due next and then
        // delivers the events this causes, which may set further timers.
        while (time.nextDue() != -1) {
            time.advanceTo(time.nextDue());
            drainEvents();
        }
    }

    std::unique_ptr<LiveReadScheduler> makeScheduler()
    {
        auto made = std::make_unique<LiveReadScheduler>(wall, time, [this](Read read) {
            // Starts are measured on the timers, not on the wall clock, so a step of the wall
            // clock does not distort the recorded times.
            starts[read].append(time.nowMilliseconds() - start);
            // The duration and the failure are looked up when a read starts. Changing them later
            // affects the next read, not one that is already running.
            return fakeRead(&time, durations.value(read), failure);
        });
        made->onReadEnded = [this](Read read, const QDateTime& at) { ended.append({read, at}); };
        return made;
    }

    // A new scheduler, and the clocks and records back at the start: the next case of a table.
    void restart()
    {
        // The previous scheduler is destroyed here, before the time goes back, so it never sees
        // time run backwards. The new one still has to be started by the test.
        scheduler = makeScheduler();
        time.setNow(start);
        wall.step = 0;
        durations.clear();
        failure = Failure::none;
        starts.clear();
        ended.clear();
        log.clear();
    }

    // Moves the timers to `at` (from the start), delivering what falls due on the way.
    void runTo(qint64 at)
    {
        // Work queued at the current time runs before the time moves. Without this, a read
        // requested just now would be recorded as starting at a later moment.
        drainEvents();
        // Time goes from one due timer to the next instead of straight to the target, because a
        // woken read or wait may set another timer that also falls due before the target.
        while (time.nextDue() != -1 && time.nextDue() <= start + at) {
            time.advanceTo(time.nextDue());
            drainEvents();
        }
        // The last stretch has no timer in it, but the clock still has to stand exactly at the
        // target for the requests that follow. The target counts from the start, not from the
        // current time.
        time.advanceTo(start + at);
        drainEvents();
    }
};

} // namespace

TEST_F(LiveReadSchedulerTest, CoalescesRequestsAndKeepsTheGap)
{
    struct Request
    {
        qint64 at;
        // Skips the gap only if no read of the kind is running. After a read that ended at 0, such
        // a request at 2 s starts at 2 s; made at 1 s during a read that ends at 3 s, it still
        // waits until 8 s.
        bool immediately = false;
    };
    // Times are milliseconds from the start. A read of 3 s requested at 0 ends at 3 s and its gap
    // lasts until 8 s, so the requests at 1, 2 and 2.5 s together lead to one start at 8 s.
    struct Case
    {
        const char* name;
        qint64 duration; // of every read of the kind
        QList<Request> requests;
        QList<qint64> starts;
    };
    // Today's reads keep a gap of 5 s from the end of one to the start of the next.
    const QList<Case> cases{
        {"a first request runs on the next turn", 0, {{0}}, {0}},
        {"a burst in one turn is one read", 0, {{0}, {0}, {0}}, {0}},
        {"a request inside the gap waits out its rest", 0, {{0}, {2 * second}}, {0, 5 * second}},
        {"requests while one waits add nothing", 0, {{0}, {2 * second}, {3 * second}, {4 * second}}, {0, 5 * second}},
        {"a request after the gap runs at once", 0, {{0}, {6 * second}}, {0, 6 * second}},
        {"at once skips the gap", 0, {{0}, {2 * second, true}}, {0, 2 * second}},
        {"requests while one runs give one follow-up, a gap after its end",
         3 * second,
         {{0}, {1 * second}, {2 * second}, {2500}},
         {0, 8 * second}},
        {"at once while one runs still waits out the gap after it",
         3 * second,
         {{0}, {1 * second, true}},
         {0, 8 * second}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        durations[Read::today] = milliseconds(c.duration);
        scheduler->start();
        for (const auto& request : c.requests) {
            // Requests at the same time come in the same turn.
            if (time.nowMilliseconds() != start + request.at) {
                // Skipped for equal times, because runTo delivers queued events even when the time
                // does not move. The first request of a burst would then start its read before the
                // second one arrived.
                runTo(request.at);
            }
            scheduler->request(Read::today, request.immediately);
        }
        // Long enough for the follow-ups, yet short of the first tick at 32 s, which would add
        // reads of its own.
        runTo(30 * second);
        EXPECT_EQ(starts.value(Read::today), c.starts);
        EXPECT_TRUE(scheduler->pending().isEmpty());
        EXPECT_TRUE(scheduler->running().isEmpty());
        EXPECT_FALSE(scheduler->isWaiting(Read::today));
    }
}

TEST_F(LiveReadSchedulerTest, AWallClockStepNeverStallsAKind)
{
    struct Case
    {
        const char* name;
        qint64 step;
        qint64 secondStart;
    };
    // The first read ends at 0 and the second request comes at 1 s. Set back a second, the wall
    // clock shows no time since that end, so the full 5 s remain and the start falls at 6 s. Set
    // back an hour, the rest would be over an hour, but the wait is capped at one gap, which also
    // gives 6 s. Set forward, the gap has long passed.
    const QList<Case> cases{
        {"set back an hour: one gap at most", -3600 * second, 6 * second},
        {"set back a second: the rest of the gap and the second", -1 * second, 6 * second},
        {"set forward an hour: at once", 3600 * second, 1 * second},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        scheduler->start();
        scheduler->request(Read::work, false);
        runTo(1 * second);
        wall.step = c.step;
        scheduler->request(Read::work, false);
        runTo(20 * second);
        EXPECT_EQ(starts.value(Read::work), (QList<qint64>{0, c.secondStart}));
    }
}

TEST(LiveReadSchedulerTicks, FallTwoSecondsAfterTheNextWholeMinute)
{
    // The start of the suite lies at second 30, so this is the whole minute before it.
    const qint64 minuteStart = start - 30 * second;
    const QList<std::pair<qint64, qint64>> cases{
        {minuteStart, 62 * second}, // at a whole minute: the next one, never at once
        {minuteStart + 1, 62 * second - 1},
        {minuteStart + 2 * second, 60 * second}, // at second 2: a minute later, never at once
        {minuteStart + 30 * second, 32 * second},
        {minuteStart + 59'999, 2001},
    };
    // The delay is the rest of the minute plus two seconds. At 59'999 ms that is 1 + 2000 = 2001
    // ms; at second 2 it is 58 + 2 = 60 s, so a tick that fires on time sets the next one a full
    // minute ahead.
    for (const auto& [now, delay] : cases) {
        EXPECT_EQ(LiveReadScheduler::untilNextTick(now), milliseconds(delay)) << now - minuteStart;
    }
}

TEST_F(LiveReadSchedulerTest, TicksAskForLiveTrafficAndForKindsOlderThanTheLinksThreshold)
{
    struct Case
    {
        const char* name;
        bool linkLive;
        qint64 step;        // of the wall clock, a second after the start
        qint64 firstReread; // of the kinds other than live, from the start
    };
    // Ticks fall at 32 s, 92 s, 152 s, ... after the start.
    const QList<Case> cases{
        {"not live: older than 60 s", false, 0, 92 * second},
        {"live: older than 300 s", true, 0, 332 * second},
        {"clock set back: the last reads lie ahead, so they are stale", true, -3600 * second, 32 * second},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        scheduler->setLinkLive(c.linkLive);
        scheduler->start();
        scheduler->requestAll(false);
        // The first reads take no time, so a second later they have ended with times from the
        // unshifted clock. The step then puts those end times an hour ahead of now.
        runTo(1 * second);
        wall.step = c.step;
        // One millisecond before the expected tick there must be no second read, which shows that
        // earlier ticks left these kinds alone.
        runTo(c.firstReread - 1);
        for (Read read : {Read::today, Read::activity, Read::notes, Read::work}) {
            EXPECT_EQ(starts.value(read), QList<qint64>{0}) << int(read);
        }
        // The tick asks; the read starts once its gap allows (at once unless the clock went back,
        // then a gap later: 10 s at most).
        runTo(c.firstReread + 11 * second);
        for (Read read : {Read::today, Read::activity, Read::notes, Read::work}) {
            ASSERT_EQ(starts.value(read).size(), 2) << int(read);
            // A lower bound and not an exact time, because after a clock step the read may first
            // have to wait out its gap.
            EXPECT_GE(starts.value(read)[1], c.firstReread) << int(read);
        }
        EXPECT_GT(starts.value(Read::live).size(), 1) << "live traffic at every tick";
    }
}

TEST_F(LiveReadSchedulerTest, AKindNeverReadIsAskedForAtTheFirstTick)
{
    // Starting asks for nothing by itself. Without any request, the first reads of all kinds come
    // with the tick at 32 s.
    scheduler->start();
    runTo(32 * second);
    for (Read read : LiveStore::allReads()) {
        EXPECT_EQ(starts.value(read), QList<qint64>{32 * second}) << int(read);
    }
}

TEST_F(LiveReadSchedulerTest, StopEndsWaitsAndTicksAndARunningReadEndsWithoutFollowUp)
{
    // Today is still running at 1 s while work has already ended, so the stop below meets a
    // running read with a follow-up and a wait inside a gap at the same time.
    durations[Read::today] = milliseconds(3 * second);
    scheduler->start();
    scheduler->request(Read::today, false);
    scheduler->request(Read::work, false);
    runTo(1 * second);
    scheduler->request(Read::today, false); // while it runs: a follow-up
    scheduler->request(Read::work, false);  // inside its gap: waits
    ASSERT_TRUE(scheduler->isWaiting(Read::work));
    scheduler->stop();
    EXPECT_FALSE(scheduler->isWaiting(Read::work));
    EXPECT_TRUE(scheduler->pending().isEmpty());
    EXPECT_EQ(scheduler->running(), QSet<Read>{Read::today}) << "a running read goes on";

    // Requests made while stopped are dropped, not kept for later, and asking for an immediate
    // read does not change that.
    scheduler->request(Read::notes, true);
    scheduler->requestAll(true);
    runTo(10 * 60 * second);
    EXPECT_EQ(starts.value(Read::today), QList<qint64>{0});
    EXPECT_EQ(starts.value(Read::work), QList<qint64>{0});
    EXPECT_FALSE(starts.contains(Read::notes)) << "nothing is taken while stopped, and no tick asks";
    EXPECT_TRUE(scheduler->running().isEmpty());
    // The read was running at the stop and ended two seconds after it. Its end is still recorded.
    EXPECT_EQ(scheduler->lastEnded().value(Read::today), QDateTime::fromMSecsSinceEpoch(start + 3 * second, Qt::UTC));

    scheduler->start();
    scheduler->request(Read::today, false);
    // Ten minutes after the start the clock is again at second 30, so the next tick is 32 s away.
    // The single new read of today can only come from the request.
    runTo(10 * 60 * second + 1);
    EXPECT_EQ(starts.value(Read::today), (QList<qint64>{0, 10 * 60 * second})) << "taken again once started";
}

TEST_F(LiveReadSchedulerTest, AReadThatThrowsIsLoggedAndStillEnds)
{
    struct Case
    {
        const char* name;
        Failure failure;
        QStringList logged;
    };
    // The read at 0 and its follow-up both fail, so an error is logged twice. A cancelled read is
    // a normal way to end and leaves no log entry, but it still counts as ended.
    const QList<Case> cases{
        {"an error",
         Failure::error,
         {QStringLiteral("the today read failed: boom"), QStringLiteral("the today read failed: boom")}},
        {"cancelled", Failure::cancelled, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        durations[Read::today] = milliseconds(second);
        failure = c.failure;
        scheduler->start();
        scheduler->request(Read::today, false);
        // The read ends exactly at this time and runTo delivers that end. The second request
        // therefore finds no running read and waits out the gap, starting at 6 s and ending at 7
        // s.
        runTo(1 * second);
        scheduler->request(Read::today, false);
        runTo(20 * second);
        EXPECT_EQ(log.messages(), c.logged);
        for (const auto& entry : log.entries()) {
            EXPECT_EQ(entry.level, SystemLog::Level::Error);
        }
        ASSERT_EQ(ended.size(), 2);
        EXPECT_EQ(ended[0].second, QDateTime::fromMSecsSinceEpoch(start + second, Qt::UTC));
        EXPECT_EQ(starts.value(Read::today).size(), 2) << "the follow-up still runs";
    }
}

TEST_F(LiveReadSchedulerTest, ASchedulerDroppedWhileAReadRunsIsNotTouchedWhenItEnds)
{
    durations[Read::today] = milliseconds(3 * second);
    scheduler->start();
    scheduler->requestAll(false);
    runTo(1 * second);
    // The other kinds take no time and have ended by now, so the read of today is the only one
    // that can end after the scheduler is gone.
    ASSERT_EQ(scheduler->running(), QSet<Read>{Read::today});
    const auto endedBefore = ended.size();
    scheduler.reset();
    // Passes the end of the sleeping read at 3 s as well as several minute ticks. Neither may
    // reach the destroyed scheduler, so the ended list, the starts and the log stay as they were.
    runTo(10 * 60 * second);
    EXPECT_EQ(ended.size(), endedBefore);
    EXPECT_EQ(starts.value(Read::today), QList<qint64>{0});
    EXPECT_TRUE(log.entries().isEmpty());
}
