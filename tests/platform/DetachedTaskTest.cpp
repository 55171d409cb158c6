/*
 * Checks what runDetached logs when a task that nobody awaits ends, whether normally or by an
 * exception. Each case starts a coroutine that suspends first, then drains the event loop so that
 * it ends, and compares the captured log with the expected lines.
 */
#include "platform/DetachedTask.h"

#include "core/Error.h"
#include "core/NextTurn.h"
#include "platform/LogCategories.h"
#include "support/CapturingLog.h"
#include "support/VirtualTime.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

enum class Ending
{
    normally,
    withError,
    withServiceText,
    cancelled,
    withSomethingElse,
};

// Ends as told, after one turn of the event loop (so nothing is thrown inside runDetached itself).
QCoro::Task<void> endLater(Ending ending, bool* ran)
{
    NextTurn turn;
    co_await turn;
    *ran = true;
    switch (ending) {
    case Ending::normally:
        co_return;
    case Ending::withError:
        throw std::runtime_error("disk on fire");
    case Ending::withServiceText:
        // The line break and the text-direction control character would garble a log line; the
        // expected message holds none of this text.
        throw DecodeError(u"bad\nline\u202E"_s);
    case Ending::cancelled:
        throw Cancelled();
    case Ending::withSomethingElse:
        // An int has no what(), so the log can only speak of an unknown exception.
        throw 42;
    }
}

} // namespace

TEST(DetachedTask, LogsWhatEscapesATaskExceptCancellation)
{
    struct Case
    {
        const char* name;
        Ending ending;
        QStringList logged;
    };
    const QList<Case> cases{
        {"normally", Ending::normally, {}},
        {"cancelled", Ending::cancelled, {}},
        {"an error", Ending::withError, {u"the tick failed: disk on fire"_s}},
        {"the service's text is left out",
         Ending::withServiceText,
         {u"the tick failed: an answer that did not decode"_s}},
        {"no std::exception", Ending::withSomethingElse, {u"the tick failed: an unknown exception"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::CapturingLog log{{u"pelorin.platform"_s}};
        bool ran = false;
        // The task writes to ran after this call has returned, so the events must be drained
        // before ran goes out of scope.
        runDetached(endLater(c.ending, &ran), lcPlatform(), u"the tick"_s);
        // Still false here: the task is suspended, so whatever it throws comes later, from the
        // event loop.
        EXPECT_FALSE(ran);
        test::drainEvents();
        EXPECT_TRUE(ran);
        EXPECT_EQ(log.messages(), c.logged);
        // Cases that log nothing pass through this loop without a check; the comparison above
        // covers them.
        for (const auto& entry : log.entries()) {
            EXPECT_EQ(entry.level, SystemLog::Level::Error);
            EXPECT_EQ(entry.category, u"pelorin.platform"_s);
        }
    }
}
