/*
 * Checks how waiting for a network reply ends when its token is cancelled in flight and when the
 * server finally answers. Each test parks a GET on the scripted server while a coroutine waits for
 * it, then cancels the source or releases the server, and reads the result from an outcome record
 * in the fixture.
 */
#include "core/NetworkReplyAwait.h"

#include "core/CancelToken.h"
#include "core/Error.h"
#include "support/AsyncTest.h"
#include "support/ScriptedServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

struct AwaitOutcome
{
    bool done = false;
    bool cancelled = false;
    QByteArray body;
};

// The caller drops the returned task, so results leave through `outcome`. `done` is set last on
// both paths: once it is true, the other fields can be read.
QCoro::Task<void> awaitInto(QNetworkReply* reply, CancelToken token, AwaitOutcome* outcome)
{
    try {
        co_await awaitReply(reply, token);
        outcome->body = reply->readAll();
    } catch (const Cancelled&) {
        outcome->cancelled = true;
    }
    outcome->done = true;
}

class NetworkReplyAwaitTest : public ::testing::Test
{
protected:
    // Starts a GET that the server holds and awaits it with `source`'s token.
    void startHeldAwait()
    {
        server.route("GET", "/slow", ScriptedResponse::text("late"));
        server.hold("GET", "/slow");
        reply.reset(network.get(QNetworkRequest(server.url(u"/slow"_s))));
        awaitInto(reply.get(), source.token(), &outcome);
    }

    ScriptedServer server;
    QNetworkAccessManager network;
    // Declared after `network`, so the reply is destroyed before the manager that is its parent.
    std::unique_ptr<QNetworkReply> reply;
    CancelSource source;
    AwaitOutcome outcome;
};

} // namespace

TEST_F(NetworkReplyAwaitTest, CancelMidFlightAbortsTheRequestOnTheServerAndEndsWithCancelled)
{
    startHeldAwait();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_FALSE(outcome.done);

    source.cancel();
    // The client's end and the server noticing the closed connection are separate events, so both
    // are awaited.
    ASSERT_TRUE(waitUntil([&] { return outcome.done && server.abandonedRequests() == 1; }));
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(server.request(0).abandoned);
    EXPECT_FALSE(server.request(0).answered);
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
}

TEST_F(NetworkReplyAwaitTest, ReleasedReplyResumesWithItsBody)
{
    startHeldAwait();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_FALSE(outcome.done);

    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return outcome.done; }));
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(outcome.body, "late");
    EXPECT_EQ(server.abandonedRequests(), 0);
}
