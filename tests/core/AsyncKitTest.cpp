/*
 * Checks cancellation tokens, cancellable sleeps and a slot that holds one task at a time. The
 * sleeps run on a virtual clock, so no test waits in real time. Each sleep test starts a coroutine
 * without awaiting it, moves the clock or cancels the token, then reads the struct in which the
 * coroutine noted how and when it ended. Cancelling a suspended sleep only posts its resumption,
 * so events must be drained before that struct is read.
 */
#include "core/CancelToken.h"
#include "core/Error.h"
#include "core/Sleep.h"
#include "core/TaskSlot.h"
#include "support/VirtualTime.h"

#include <QCoroTask>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace std::chrono_literals;

namespace {

struct SleepOutcome
{
    bool finished = false;
    bool cancelled = false;
    // Stays -1 while the coroutine is suspended; both ways out set it to the virtual time in
    // milliseconds.
    qint64 at = -1;
};

// The coroutine outlives the call that starts it, so the clock and the outcome behind these
// pointers must live until it ends. The token is taken by value and kept in the coroutine's frame.
QCoro::Task<void> sleeper(test::VirtualTime* time, std::chrono::milliseconds delay, CancelToken token,
                          SleepOutcome* outcome)
{
    try {
        co_await sleepFor(*time, delay, token);
        outcome->finished = true;
    } catch (const Cancelled&) {
        outcome->cancelled = true;
    }
    outcome->at = time->nowMilliseconds();
}

} // namespace

TEST(CancelToken, ChildFollowsParentButNotTheOtherWay)
{
    CancelSource parent;
    CancelSource child(parent.token());
    CancelSource sibling(parent.token());
    int calls = 0;
    auto registration = child.token().onCancel([&] { ++calls; });

    sibling.cancel();
    EXPECT_FALSE(parent.isCancelled());
    EXPECT_FALSE(child.isCancelled());

    parent.cancel();
    // A repeated cancel must not run the callback again: calls stays at 1.
    parent.cancel();
    EXPECT_TRUE(child.isCancelled());
    EXPECT_EQ(calls, 1);
    EXPECT_THROW(child.token().throwIfCancelled(), Cancelled);
    EXPECT_FALSE(CancelToken().isCancelled());
}

TEST(CancelToken, DroppedRegistrationIsNotCalled)
{
    CancelSource source;
    int calls = 0;
    {
        auto registration = source.token().onCancel([&] { ++calls; });
    }
    source.cancel();
    EXPECT_EQ(calls, 0);
    // Registering on a fired token calls back at once.
    auto late = source.token().onCancel([&] { ++calls; });
    EXPECT_EQ(calls, 1);
}

TEST(SleepFor, ResumesAtItsDueTimeAndNotBefore)
{
    test::VirtualTime time;
    const qint64 start = time.nowMilliseconds();
    SleepOutcome outcome;
    CancelSource source;
    sleeper(&time, 1500ms, source.token(), &outcome);

    time.advance(1499ms);
    EXPECT_FALSE(outcome.finished);
    time.advance(1ms);
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.at, start + 1500);
    EXPECT_EQ(time.pendingTimers(), 0);
}

TEST(SleepFor, CancelledEarlyEndsWithCancelledWithoutTimePassing)
{
    test::VirtualTime time;
    const qint64 start = time.nowMilliseconds();
    SleepOutcome outcome;
    CancelSource source;
    sleeper(&time, 60s, source.token(), &outcome);

    source.cancel();
    EXPECT_FALSE(outcome.cancelled) << "resumption is posted, never run inside cancel()";
    test::drainEvents();
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(outcome.finished);
    EXPECT_EQ(outcome.at, start);
    EXPECT_EQ(time.pendingTimers(), 0) << "the timer is released";

    SleepOutcome already;
    sleeper(&time, 1s, source.token(), &already);
    EXPECT_TRUE(already.cancelled) << "a fired token throws without suspending";
}

TEST(SleepFor, HugeDelaysAreClampedToWhatATimerHolds)
{
    test::VirtualTime time;
    const qint64 start = time.nowMilliseconds();
    SleepOutcome outcome;
    CancelSource source;
    // A quarter of the qint64 range is about 2.3e18 ms, so the due time has to come from
    // maximumDelay and not from the requested delay.
    sleeper(&time, std::chrono::milliseconds(std::numeric_limits<qint64>::max() / 4), source.token(), &outcome);
    EXPECT_EQ(time.nextDue(), start + TimerSource::maximumDelay.count());
    source.cancel();
    test::drainEvents();
    EXPECT_TRUE(outcome.cancelled);
}

TEST(TaskSlot, NewTaskCancelsOldAndOldCannotClearNew)
{
    TaskSlot slot;
    const auto first = slot.begin();
    const auto second = slot.begin();
    EXPECT_TRUE(first.token.isCancelled());
    EXPECT_FALSE(second.token.isCancelled());

    // A replaced task may end late, so finishing with its old id must leave the newer task in
    // place.
    slot.finish(first.id);
    EXPECT_TRUE(slot.isRunning());
    EXPECT_TRUE(slot.holds(second.id));

    slot.finish(second.id);
    EXPECT_FALSE(slot.isRunning());
}

TEST(TaskSlot, ParentTokenAndDestructionCancel)
{
    CancelSource owner;
    TaskSlot::Ticket ticket;
    {
        TaskSlot slot;
        ticket = slot.begin(owner.token());
        owner.cancel();
        EXPECT_TRUE(ticket.token.isCancelled());
        // The first ticket was already cancelled through owner. A fresh one without a parent shows
        // that destroying the slot cancels by itself.
        ticket = slot.begin();
    }
    EXPECT_TRUE(ticket.token.isCancelled());
}

TEST(TaskSlot, SleepingTaskReplacedBySecond)
{
    test::VirtualTime time;
    TaskSlot slot;
    SleepOutcome a;
    SleepOutcome b;
    sleeper(&time, 10s, slot.begin().token, &a);
    // This begin() cancels the token that a sleeps on, while b has a token of its own and runs its
    // full 10 s.
    sleeper(&time, 10s, slot.begin().token, &b);
    test::drainEvents();
    EXPECT_TRUE(a.cancelled);
    time.advance(10s);
    EXPECT_TRUE(b.finished);
}
