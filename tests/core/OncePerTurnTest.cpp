#include "core/OncePerTurn.h"

#include "support/VirtualTime.h"

#include <QCoreApplication>
#include <QObject>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace pelorin;

namespace {

// One turn of the event loop: the calls posted so far, and none posted while they run.
void oneTurn()
{
    QCoreApplication::sendPostedEvents();
}

} // namespace

TEST(OncePerTurn, ManyRequestsInOneTurnGiveOneCallOnTheNextThroughAPostedCall)
{
    QObject context;
    int calls = 0;
    OncePerTurn once(&context, [&] { ++calls; });

    for (int i = 0; i < 5; ++i) {
        once.request();
    }
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(once.isPending());

    // Delivering the posted events alone runs it: no timer is involved.
    QCoreApplication::sendPostedEvents(&context, QEvent::MetaCall);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(once.isPending());
    test::drainEvents();
    EXPECT_EQ(calls, 1);

    // The next burst gives the next call.
    once.request();
    once.request();
    test::drainEvents();
    EXPECT_EQ(calls, 2);
}

TEST(OncePerTurn, ARequestDuringTheCallRunsOnTheNextTurn)
{
    QObject context;
    int calls = 0;
    int depth = 0;
    int deepest = 0;
    std::optional<OncePerTurn> once;
    once.emplace(&context, [&] {
        ++calls;
        deepest = std::max(deepest, ++depth);
        if (calls < 3) {
            once->request();
            once->request();
        }
        --depth;
    });

    once->request();
    oneTurn();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(once->isPending());
    oneTurn();
    EXPECT_EQ(calls, 2);
    test::drainEvents();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(deepest, 1);
    EXPECT_FALSE(once->isPending());
}

TEST(OncePerTurn, AHelperThatGoesNeverCallsAgain)
{
    QObject context;
    int calls = 0;

    // Destroyed with a call pending.
    std::optional<OncePerTurn> once;
    once.emplace(&context, [&] { ++calls; });
    once->request();
    once.reset();
    test::drainEvents();
    EXPECT_EQ(calls, 0);

    // Destroyed by its own call: the call ends normally, and nothing follows.
    once.emplace(&context, [&] {
        ++calls;
        once->request();
        once.reset();
    });
    once->request();
    test::drainEvents();
    EXPECT_EQ(calls, 1);

    // A context that goes takes its pending call along.
    auto gone = std::make_unique<QObject>();
    OncePerTurn orphan(gone.get(), [&] { ++calls; });
    orphan.request();
    gone.reset();
    test::drainEvents();
    EXPECT_EQ(calls, 1);
}
