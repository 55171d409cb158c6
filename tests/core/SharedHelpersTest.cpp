/*
 * Checks small helpers shared across the core: turning exceptions into text for the user, turning
 * them into log lines that leave out network text, and resuming a coroutine on a later turn of the
 * event loop.
 */
#include "core/Error.h"
#include "core/NextTurn.h"
#include "support/VirtualTime.h"

#include <QCoroTask>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace pelorin;
using namespace Qt::StringLiterals;

TEST(MessageOf, GivesOwnErrorsTheirMessageAndForeignOnesTheirText)
{
    EXPECT_EQ(messageOf(DecodeError(u"a.b"_s)), u"The response could not be read (a.b)."_s);
    EXPECT_EQ(messageOf(TransportError(QNetworkReply::TimeoutError, u"Zeitüberschreitung"_s)), u"Zeitüberschreitung"_s);
    EXPECT_EQ(messageOf(std::runtime_error("no space left on device")), u"no space left on device"_s);
    EXPECT_EQ(messageOf(std::make_exception_ptr(DecodeError(u"x"_s))), u"The response could not be read (x)."_s);
    EXPECT_EQ(messageOf(std::make_exception_ptr(std::runtime_error("boom"))), u"boom"_s);
    // An int is no `std::exception` and has no text to show. A null pointer must be caught before
    // a rethrow, which is undefined for null.
    EXPECT_EQ(messageOf(std::make_exception_ptr(42)), u"Unknown error."_s);
    EXPECT_EQ(messageOf(std::exception_ptr()), u"Unknown error."_s);
}

TEST(LoggedFailure, SaysTheKindAndHostAndNoTextFromTheNetwork)
{
    // Server text can echo a credential, as here, so only the error's kind and the host may
    // appear.
    const QString echoed = u"Error transferring http://h/ - server replied: Authorization: Bearer hx-1"_s;
    EXPECT_EQ(loggedFailure(TransportError(QNetworkReply::ProtocolFailure, echoed), u"h.example"_s),
              u"transfer error ProtocolFailure, host h.example"_s);
    EXPECT_EQ(loggedFailure(std::make_exception_ptr(DecodeError(u".projects.Bearer hx-1 is null"_s)), u"h"_s),
              u"an answer that did not decode, host h"_s);
    EXPECT_EQ(loggedFailure(std::runtime_error("no space left on device")), u"no space left on device"_s);
    EXPECT_EQ(loggedFailure(std::make_exception_ptr(42), u"h"_s), u"an unknown exception, host h"_s);
}

namespace {

QCoro::Task<void> markAfterATurn(int* step)
{
    *step = 1;
    NextTurn turn;
    co_await turn;
    *step = 2;
}

} // namespace

TEST(NextTurn, ResumesOnALaterTurnNeverInsideTheCaller)
{
    int step = 0;
    auto task = markAfterATurn(&step);
    // The coroutine runs at once up to its first suspension, so step 1 is set before any event is
    // handled.
    EXPECT_EQ(step, 1);
    test::drainEvents();
    EXPECT_EQ(step, 2);
    EXPECT_TRUE(task.isReady());
}
