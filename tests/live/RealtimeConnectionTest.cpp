/*
 * Drives a RealtimeConnection over real loopback WebSockets while its clock and timers are
 * virtual, so network steps are awaited and delays are stepped through to the millisecond. A test
 * usually sets the desired streams, starts the connection, waits for a socket, greets it with a
 * hello and then plays server frames. What comes back is compared as exact text with frames made
 * by the helper functions, along with the events, states and log lines the fixture records. The
 * clock must stay put while I/O is awaited, because expected waiting states hold deadlines counted
 * from the current virtual time.
 */
#include "live/RealtimeConnection.h"

#include "client/PelorinAPIClient.h"
#include "support/AsyncTest.h"
#include "support/CapturingLog.h"
#include "support/ScriptedServer.h"
#include "support/VirtualTime.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWebSocket>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using State = RealtimeConnection::State;

namespace pelorin {
// GoogleTest finds this overload by argument-dependent lookup, so it has to sit in the namespace
// of RealtimeConnection. Failures then print the state's description instead of raw bytes.
void PrintTo(const RealtimeConnection::State& state, std::ostream* out)
{
    *out << state.description().toStdString();
}
} // namespace pelorin

namespace {

const QByteArray socketPath = "/api/v4/realtime/websocket";

const RealtimeStream user{u"user"_s, u"u1"_s};
const RealtimeStream project{u"project"_s, u"p1"_s};

// The hints the client would like for each scope. The greeting offers a different set, and a
// subscribe frame names the overlap: pelorin_portfolio_kpis_updated is wanted but not offered, so
// it is absent from the expected frames.
QMap<QString, QSet<QString>> wantedHints()
{
    return {{u"project"_s, {u"live_traffic"_s}},
            {u"user"_s, {u"pelorin_portfolio_kpis_updated"_s, u"pelorin_project_changed"_s}}};
}

// The project scope also offers a hint called other, which the client doesn't want and must not
// ask for. The heartbeat is a parameter because it sets the length of the silence watchdog.
QString hello(qint64 heartbeatMS = 10'000)
{
    return uR"({"v":1,"type":"hello","protocol":"pelorin.realtime.v1","connection_id":"c1",)"
           uR"("capabilities":["coalesced_ranges"],"required_capabilities":["coalesced_ranges"],)"
           uR"("scopes":[{"scope":"user","resume_status":"available","hints":["pelorin_project_changed"]},)"
           uR"({"scope":"project","resume_status":"available","hints":["live_traffic","other"]}],)"
           uR"("limits":{"max_subscriptions":10},"heartbeat_ms":%1})"_s.arg(heartbeatMS);
}

QString cursor(const QString& generation, int revision)
{
    return uR"({"generation":"%1","revision":"%2"})"_s.arg(generation).arg(revision);
}

// scopeAndID is written as scope:id and split at the colon, so it needs both parts. An empty head
// leaves the whole key out, comma included.
QString subscribed(const QString& subscriptionID, const QString& requestID, const QString& scopeAndID,
                   const QString& status, const QString& head)
{
    const QStringList stream = scopeAndID.split(u':');
    return uR"({"v":1,"type":"subscribed","request_id":"%1","subscription_id":"%2",)"
           uR"("stream":{"scope":"%3","id":"%4"},"authorization_binding":"b1","resume_status":"%5"%6})"_s.arg(
               requestID, subscriptionID, stream[0], stream[1], status,
               head.isEmpty() ? QString() : u",\"head\":"_s + head);
}

// from and through bound the revisions the change covers, and its cursor is the through end, where
// a client stands after applying it. The first arg() call fills places 1 to 4, which leaves 5 and
// 6 for from and through, in that order.
QString change(const QString& subscriptionID, const QString& scopeAndID, const QString& generation, int from,
               int through)
{
    const QStringList stream = scopeAndID.split(u':');
    return uR"({"v":1,"type":"change","subscription_id":"%1","authorization_binding":"b1","durability":"durable",)"
           uR"("stream":{"scope":"%2","id":"%3"},"cursor":%4,"payload_version":1,)"
           uR"("payload":{"from_revision":"%5","through_revision":"%6","changed_collections":["activity"]}})"_s
               .arg(subscriptionID, stream[0], stream[1], cursor(generation, through))
               .arg(from)
               .arg(through);
}

// The keys stand in alphabetical order, inside stream too, because frames are compared as strings
// and not as JSON. The cursor brings its own trailing comma, so a subscription without one leaves
// no stray comma behind.
QString subscribeFrame(const QString& subscriptionID, const QString& requestID, const QString& scopeAndID,
                       const QString& hints, const QString& resumeFrom = {})
{
    const QStringList stream = scopeAndID.split(u':');
    return uR"({%1"hints":[%2],"request_id":"%3","stream":{"id":"%4","scope":"%5"},"subscription_id":"%6",)"
           uR"("type":"subscribe","v":1})"_s.arg(resumeFrom.isEmpty() ? QString()
                                                                      : u"\"cursor\":"_s + resumeFrom + u',',
                                                 hints, requestID, stream[1], stream[0], subscriptionID);
}

// The request id is derived from the subscription id, so a release takes no number from the mac-
// counter: after mac-1 and mac-2 are used and released, the next subscription is mac-3.
QString unsubscribeFrame(const QString& subscriptionID)
{
    return uR"({"request_id":"mac-release-%1","subscription_id":"%1","type":"unsubscribe","v":1})"_s.arg(
        subscriptionID);
}

QString ackFrame(const QString& subscriptionID, const QString& at)
{
    return uR"({"cursor":%1,"subscription_id":"%2","type":"ack","v":1})"_s.arg(at, subscriptionID);
}

const QString userHints = u"\"pelorin_project_changed\""_s;
const QString projectHints = u"\"live_traffic\""_s;

RealtimeEvent changed(const RealtimeStream& stream)
{
    return RealtimeEvent{RealtimeEvent::Changed{stream, {u"activity"_s}}};
}

RealtimeEvent reload(const RealtimeStream& stream)
{
    return RealtimeEvent{RealtimeEvent::Reload{stream}};
}

const RealtimeEvent ready{RealtimeEvent::Ready{}};

class RealtimeConnectionTest : public ::testing::Test
{
protected:
    // Members are destroyed in reverse order, so the server and the virtual time, declared first,
    // outlive the client and the connection that use them.
    ScriptedServer server;
    VirtualTime time;
    CapturingLog log{{u"pelorin.live.realtime"_s}};
    PelorinAPIClient client{APIClientConfiguration{server.baseURL().toString(), u"t0k"_s}, time};
    bool makerFails = false;
    // Counts calls of the request maker, including those that throw. server.requestCount() counts
    // what reached the server, and the two differ when an attempt fails before opening.
    int requestsMade = 0;
    std::unique_ptr<RealtimeConnection> connection;
    // What the owner saw, in order: "state <description>" and "event <index into events>".
    QStringList seen;
    QList<RealtimeEvent> events;

    RealtimeConnectionTest()
    {
        server.setSupportedSubprotocols({PelorinAPIClient::realtimeSubprotocol()});
        connection = std::make_unique<RealtimeConnection>(
            wantedHints(),
            [this] {
                ++requestsMade;
                if (makerFails) {
                    throw std::runtime_error("no endpoint");
                }
                return RealtimeConnection::Request::fromClientRequest(client.realtimeRequest());
            },
            time, time);
        connection->onEvent = [this](const RealtimeEvent& event) {
            // The index is taken before the append, so "event 0" names events[0]. Keeping states
            // and events in one list is what lets a test check their order against each other.
            seen.append(u"event %1"_s.arg(events.size()));
            events.append(event);
        };
        connection->onStateChange = [this](const State& state) { seen.append(u"state "_s + state.description()); };
    }

    // Stops while the other members still exist: seen is declared after connection and is gone by
    // the time the connection's own destructor runs, yet stopping reports a state to it. The
    // pointer is null when a test destroyed the connection from a callback.
    ~RealtimeConnectionTest() override
    {
        if (connection) {
            connection->stop();
        }
        drainEvents();
    }

    // A waiting state carries an absolute deadline, so two of them are equal only if the
    // millisecond matches. Call this while the clock still stands at the moment the wait began.
    State waitingFor(std::chrono::milliseconds delay) const
    {
        return State::waiting(time.nowMilliseconds() + delay.count());
    }

    // Waits (real loopback I/O) until the server holds `count` sockets, and the latest one has been
    // greeted with a hello and the connection took it.
    void openAndGreet(int count, qint64 heartbeatMS = 10'000)
    {
        // count is the number of sockets since the server started, dropped ones included, so the
        // newest has index count - 1. A failed ASSERT in a helper leaves the helper alone, and the
        // calling test goes on to its next line.
        ASSERT_TRUE(server.waitForWebSockets(count));
        server.sendText(count - 1, hello(heartbeatMS));
        ASSERT_TRUE(waitUntil([&] { return connection->state() == State::connected(); }));
    }

    // The client side finished the handshake: it answers a WebSocket ping.
    void waitForClientOpen(int socket)
    {
        // The spy is created before the ping, so the pong can't slip by unseen. A test that claims
        // nothing was sent needs this step, since the server can hold the socket before the client
        // has read the handshake answer.
        QSignalSpy pong(server.webSocket(socket), &QWebSocket::pong);
        server.webSocket(socket)->ping();
        ASSERT_TRUE(waitUntil([&] { return !pong.isEmpty(); }));
    }

    QStringList framesAt(int socket) const
    {
        QStringList texts;
        // The prefix makes a binary frame differ from the expected texts, so a client that
        // switched to binary would fail the comparison.
        for (const ScriptedFrame& frame : server.receivedFrames(socket)) {
            texts.append(frame.binary ? u"binary:"_s + frame.text() : frame.text());
        }
        return texts;
    }

    bool waitForFrameCount(int socket, int count) { return server.waitForFrames(socket, count); }

    bool waitForState(const State& state)
    {
        return waitUntil([&] { return connection->state() == state; });
    }

    QStringList closes() const { return log.messages().filter(u"realtime closed"_s); }
};

} // namespace

TEST_F(RealtimeConnectionTest, GreetingSubscribesTheDesiredStreamsWithHintsAndReportsConnectedBeforeReady)
{
    connection->setDesiredStreams({user, project});
    connection->start();
    EXPECT_EQ(connection->state(), State::connecting());
    ASSERT_TRUE(server.waitForWebSockets(1));

    const ScriptedRequest handshake = server.webSocketRequest(0);
    EXPECT_EQ(handshake.rawPath, socketPath);
    EXPECT_EQ(handshake.header("Authorization"), "Bearer t0k");
    EXPECT_EQ(handshake.header("Sec-WebSocket-Protocol"), "pelorin.realtime.v1");
    EXPECT_EQ(server.webSocketSubprotocol(0), u"pelorin.realtime.v1"_s);
    EXPECT_TRUE(handshake.header("User-Agent").startsWith("PelorinMenuBar/"));

    // Nothing is subscribed before the greeting.
    waitForClientOpen(0);
    EXPECT_TRUE(server.receivedFrames(0).isEmpty());

    server.sendText(0, hello());
    ASSERT_TRUE(waitForFrameCount(0, 2));
    // A subscription takes two numbers from the counter, its own id and then its request id, so
    // the user stream gets mac-1 and mac-2 and the project mac-3 and mac-4.
    EXPECT_EQ(framesAt(0), QStringList({subscribeFrame(u"mac-1"_s, u"mac-2"_s, u"user:u1"_s, userHints),
                                        subscribeFrame(u"mac-3"_s, u"mac-4"_s, u"project:p1"_s, projectHints)}));
    EXPECT_EQ(connection->state(), State::connected());
    EXPECT_EQ(seen, QStringList({u"state connecting"_s, u"state connected"_s, u"event 0"_s}));
    EXPECT_EQ(events, QList<RealtimeEvent>{ready});
    EXPECT_EQ(log.messages(), QStringList({u"realtime state connecting"_s, u"realtime state connected"_s}));
    for (const auto& entry : log.entries()) {
        EXPECT_EQ(entry.category, u"pelorin.live.realtime"_s);
        EXPECT_EQ(entry.level, SystemLog::Level::Info);
    }

    // Changing the streams while connected sends the difference at once.
    connection->setDesiredStreams({user});
    ASSERT_TRUE(waitForFrameCount(0, 3));
    EXPECT_EQ(framesAt(0).last(), unsubscribeFrame(u"mac-3"_s));
}

TEST_F(RealtimeConnectionTest, ChangesAreAppliedAcknowledgedAndGapsResubscribeFromTheStoredCursor)
{
    connection->setDesiredStreams({project});
    connection->start();
    openAndGreet(1);
    server.sendText(0, subscribed(u"mac-1"_s, u"mac-2"_s, u"project:p1"_s, u"fresh"_s, cursor(u"g"_s, 10)));
    // The fresh head puts the stored cursor at revision 10. This change starts at 10 + 1, so it
    // applies, moves the cursor to 12 and is acknowledged.
    server.sendText(0, change(u"mac-1"_s, u"project:p1"_s, u"g"_s, 11, 12));
    server.sendText(0, change(u"mac-1"_s, u"project:p1"_s, u"g"_s, 11, 12)); // a repeat
    server.sendText(0, change(u"mac-1"_s, u"project:p1"_s, u"g"_s, 14, 15)); // a gap
    // Five frames: the first subscribe, an ack for the change, an ack for its repeat, then the
    // release and the new subscribe set off by the gap, as 14 is not 12 + 1.
    ASSERT_TRUE(waitForFrameCount(0, 5));
    EXPECT_EQ(framesAt(0),
              QStringList({subscribeFrame(u"mac-1"_s, u"mac-2"_s, u"project:p1"_s, projectHints),
                           ackFrame(u"mac-1"_s, cursor(u"g"_s, 12)), ackFrame(u"mac-1"_s, cursor(u"g"_s, 12)),
                           unsubscribeFrame(u"mac-1"_s),
                           subscribeFrame(u"mac-3"_s, u"mac-4"_s, u"project:p1"_s, projectHints, cursor(u"g"_s, 12))}));
    // The repeat is acknowledged again but gives no second event, and the gap gives none of its
    // own. The reload comes from the fresh subscription, for which the owner has no earlier point
    // to go on from.
    EXPECT_EQ(events, QList<RealtimeEvent>({ready, reload(project), changed(project)}));

    // A change of another generation starts the stream afresh, without a cursor.
    server.sendText(0, subscribed(u"mac-3"_s, u"mac-4"_s, u"project:p1"_s, u"resuming"_s, cursor(u"g"_s, 15)));
    server.sendText(0, change(u"mac-3"_s, u"project:p1"_s, u"h"_s, 1, 2));
    ASSERT_TRUE(waitForFrameCount(0, 7));
    // A cursor of generation g says nothing about h, so the new subscribe carries none, unlike
    // mac-3, which resumed from 12.
    EXPECT_EQ(framesAt(0).mid(5), QStringList({unsubscribeFrame(u"mac-3"_s),
                                               subscribeFrame(u"mac-5"_s, u"mac-6"_s, u"project:p1"_s, projectHints)}));
    EXPECT_EQ(connection->state(), State::connected());
    EXPECT_TRUE(closes().isEmpty());
}

TEST_F(RealtimeConnectionTest, AReconnectResumesFromTheStoredCursorsUnderNewIDs)
{
    connection->setDesiredStreams({user, project});
    connection->start();
    openAndGreet(1);
    server.sendText(0, subscribed(u"mac-1"_s, u"mac-2"_s, u"user:u1"_s, u"fresh"_s, cursor(u"g"_s, 3)));
    server.sendText(0, subscribed(u"mac-3"_s, u"mac-4"_s, u"project:p1"_s, u"fresh"_s, cursor(u"g"_s, 10)));
    server.sendText(0, change(u"mac-3"_s, u"project:p1"_s, u"g"_s, 11, 12));
    // Two subscribes and the ack. The ack is the sign that the client has taken in all three
    // server frames, so both cursors are stored before the socket drops.
    ASSERT_TRUE(waitForFrameCount(0, 3));

    server.dropWebSocket(0);
    ASSERT_TRUE(waitForState(waitingFor(1s)));
    EXPECT_EQ(closes(), QStringList{u"realtime closed: closed"_s});

    time.advance(999ms);
    EXPECT_EQ(server.requestCount(), 1);
    time.advance(1ms);
    EXPECT_EQ(connection->state(), State::connecting());
    openAndGreet(2);
    ASSERT_TRUE(waitForFrameCount(1, 2));
    // Numbering goes on at mac-5 instead of restarting, so ids of the old socket are not used
    // again. The project resumes from 12, the last change applied, and not from the head of 10 it
    // started with.
    EXPECT_EQ(framesAt(1),
              QStringList({subscribeFrame(u"mac-5"_s, u"mac-6"_s, u"user:u1"_s, userHints, cursor(u"g"_s, 3)),
                           subscribeFrame(u"mac-7"_s, u"mac-8"_s, u"project:p1"_s, projectHints, cursor(u"g"_s, 12))}));

    // "resuming" goes on from the client's cursor: no reload, and the next change applies.
    events.clear();
    // The server's head is 14 while the client stands at 12. Had the client taken 14 as its
    // cursor, the change 13–14 would count as a repeat and the owner would not hear of it.
    server.sendText(1, subscribed(u"mac-7"_s, u"mac-8"_s, u"project:p1"_s, u"resuming"_s, cursor(u"g"_s, 14)));
    server.sendText(1, change(u"mac-7"_s, u"project:p1"_s, u"g"_s, 13, 14));
    ASSERT_TRUE(waitForFrameCount(1, 3));
    EXPECT_EQ(framesAt(1).last(), ackFrame(u"mac-7"_s, cursor(u"g"_s, 14)));
    EXPECT_EQ(events, QList<RealtimeEvent>{changed(project)});
}

TEST_F(RealtimeConnectionTest, ResetReloadsAndRevokeDropsTheStreamUntilTheNextSocket)
{
    connection->setDesiredStreams({user, project});
    connection->start();
    openAndGreet(1);
    server.sendText(0, subscribed(u"mac-3"_s, u"mac-4"_s, u"project:p1"_s, u"fresh"_s, cursor(u"g"_s, 10)));
    // The 9000 ms are not waited for: the clock doesn't move here, yet the stream is released and
    // subscribed again at once, without the cursor of 10.
    server.sendText(0, uR"({"v":1,"type":"reset_required","subscription_id":"mac-3","retry_after_ms":9000})"_s);
    ASSERT_TRUE(waitForFrameCount(0, 4));
    EXPECT_EQ(framesAt(0).mid(2), QStringList({unsubscribeFrame(u"mac-3"_s),
                                               subscribeFrame(u"mac-5"_s, u"mac-6"_s, u"project:p1"_s, projectHints)}));
    // The head in this answer still becomes the stored cursor, at revision 1; the project's
    // subscribe on the next socket proves it.
    server.sendText(0, subscribed(u"mac-5"_s, u"mac-6"_s, u"project:p1"_s, u"reset_required"_s, cursor(u"g"_s, 1)));
    server.sendText(0, uR"({"v":1,"type":"subscription_revoked","subscription_id":"mac-1"})"_s);
    ASSERT_TRUE(waitUntil([&] { return events.size() == 4; }));
    // One reload for the fresh subscription and one for the reset, not one for each of the two
    // reset frames.
    EXPECT_EQ(events, QList<RealtimeEvent>(
                          {ready, reload(project), reload(project), RealtimeEvent{RealtimeEvent::Revoked{user}}}));
    EXPECT_EQ(connection->subscriptions().streams(), QList<RealtimeStream>{project});
    EXPECT_EQ(connection->state(), State::connected());

    // The owner still lists the user's stream, so the next socket asks for it again.
    server.sendText(0, uR"({"v":1,"type":"draining"})"_s);
    ASSERT_TRUE(waitForState(waitingFor(1s)));
    time.advance(1s);
    openAndGreet(2);
    ASSERT_TRUE(waitForFrameCount(1, 2));
    EXPECT_EQ(framesAt(1),
              QStringList({subscribeFrame(u"mac-7"_s, u"mac-8"_s, u"user:u1"_s, userHints),
                           subscribeFrame(u"mac-9"_s, u"mac-10"_s, u"project:p1"_s, projectHints, cursor(u"g"_s, 1))}));
}

TEST_F(RealtimeConnectionTest, APingIsAnsweredWithPongAfterItsWatermarks)
{
    connection->setDesiredStreams({project});
    connection->start();
    openAndGreet(1);
    server.sendText(0, subscribed(u"mac-1"_s, u"mac-2"_s, u"project:p1"_s, u"fresh"_s, cursor(u"g"_s, 10)));
    // The watermark puts the server's head at 12 while the client holds 10, so something was
    // missed. The client subscribes again from 10 first and sends the pong last, which makes four
    // frames with the opening subscribe.
    server.sendText(0, uR"({"v":1,"type":"ping","request_id":"r7","watermarks":[)"
                       uR"({"subscription_id":"mac-1","head":{"generation":"g","revision":"12"}}]})"_s);
    ASSERT_TRUE(waitForFrameCount(0, 4));
    EXPECT_EQ(framesAt(0).mid(1),
              QStringList({unsubscribeFrame(u"mac-1"_s),
                           subscribeFrame(u"mac-3"_s, u"mac-4"_s, u"project:p1"_s, projectHints, cursor(u"g"_s, 10)),
                           uR"({"request_id":"r7","type":"pong","v":1})"_s}));
}

TEST_F(RealtimeConnectionTest, WithoutAGreetingTheLinkClosesAtFifteenSecondsAndNotBefore)
{
    connection->start();
    ASSERT_TRUE(server.waitForWebSockets(1));
    // Once the pong is back the WebSocket is open on both ends. That the state is still connecting
    // below shows that connected stands for a greeted link, not for an open one.
    waitForClientOpen(0);
    time.advance(14'999ms);
    EXPECT_TRUE(server.isWebSocketConnected(0));
    EXPECT_EQ(connection->state(), State::connecting());

    time.advance(1ms);
    EXPECT_EQ(closes(), QStringList{u"realtime closed: timeout"_s});
    EXPECT_EQ(connection->state(), waitingFor(1s));
    ASSERT_TRUE(server.waitForWebSocketDisconnected(0));
    EXPECT_EQ(server.webSocketCloseCode(0), QWebSocketProtocol::CloseCodeGoingAway);
}

TEST_F(RealtimeConnectionTest, AfterTheGreetingSilenceOfTwiceTheHeartbeatCloses)
{
    connection->start();
    openAndGreet(1, 10'000);
    // The greeting's own watchdog is gone: 15 s pass quietly after a frame at 5 s.
    time.advance(5s);
    server.sendText(0, uR"({"v":1,"type":"pong","request_id":"x"})"_s);
    const qint64 lastFrame = time.nowMilliseconds();
    // The pong frame has no visible effect, so the test watches for its timer: twice 10'000 ms
    // from the frame at 5 s puts the next due time 25 s after the greeting.
    ASSERT_TRUE(waitUntil([&] { return time.nextDue() == lastFrame + 20'000; }));

    // This is 24'999 ms after the greeting, past the 20 s counted from the greeting itself, so the
    // frame at 5 s must have moved the deadline.
    time.advanceTo(lastFrame + 19'999);
    EXPECT_EQ(connection->state(), State::connected());
    EXPECT_TRUE(closes().isEmpty());
    time.advance(1ms);
    EXPECT_EQ(closes(), QStringList{u"realtime closed: timeout"_s});
    EXPECT_EQ(connection->state(), waitingFor(1s));
    ASSERT_TRUE(server.waitForWebSocketDisconnected(0));
    EXPECT_EQ(server.webSocketCloseCode(0), QWebSocketProtocol::CloseCodeGoingAway);
}

TEST_F(RealtimeConnectionTest, AHugeHeartbeatStillArmsAWatchdogThatATimerCanHold)
{
    connection->start();
    // Twice 2^61 is 2^62, which fits a qint64 but not a timer, so the watchdog is cut to
    // maximumDelay instead of being left out.
    openAndGreet(1, qint64(1) << 61);
    EXPECT_EQ(time.nextDue(), time.nowMilliseconds() + TimerSource::maximumDelay.count());
}

TEST_F(RealtimeConnectionTest, AServiceDelayReplacesTheBackoff)
{
    struct Case
    {
        QString frame;
        std::chrono::milliseconds delay;
        QString logged;
    };
    // A delay of 0 is treated like a missing one and falls back to the backoff's first second. The
    // codes overloaded and later are logged as unknown code, yet their delays are honoured.
    const QList<Case> cases = {
        {uR"({"v":1,"type":"draining","reconnect_after_ms":500})"_s, 500ms, u"draining"_s},
        {uR"({"v":1,"type":"draining","reconnect_after_ms":0})"_s, 1s, u"draining"_s},
        {uR"({"v":1,"type":"draining"})"_s, 1s, u"draining"_s},
        {uR"({"v":1,"type":"error","code":"overloaded","retryable":true,"retry_after_ms":7000})"_s, 7s,
         u"unknown code"_s},
        // A delay beyond what a timer holds is cut to it, so the link still comes back.
        {uR"({"v":1,"type":"error","code":"later","retryable":true,"retry_after_ms":9000000000000000000})"_s,
         TimerSource::maximumDelay, u"unknown code"_s},
    };
    connection->start();
    int socket = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame.toStdString());
        // The greeting resets the failure count, so the backoff stays at 1 s in each round and a
        // case can't inherit a longer wait.
        openAndGreet(socket + 1);
        server.sendText(socket, c.frame);
        ASSERT_TRUE(waitForState(waitingFor(c.delay)));
        EXPECT_EQ(closes().last(), u"realtime closed: "_s + c.logged);
        time.advance(c.delay - 1ms);
        EXPECT_EQ(server.requestCount(), socket + 1);
        time.advance(1ms);
        EXPECT_EQ(connection->state(), State::connecting());
        ++socket;
    }
}

TEST_F(RealtimeConnectionTest, ARefusedHandshakeWaitsFiveMinutesOrReconnectsOnWake)
{
    server.rejectUpgrades(socketPath, ScriptedResponse::json(R"({"error":"unauthorized"})", 401));
    connection->start();
    ASSERT_TRUE(waitForState(State::unauthorized()));
    EXPECT_EQ(closes(), QStringList{u"realtime closed: unauthorized"_s});
    EXPECT_EQ(server.webSocketCount(), 0);

    time.advance(299'999ms);
    EXPECT_EQ(server.requestCount(), 1);
    time.advance(1ms);
    EXPECT_EQ(requestsMade, 2);
    ASSERT_TRUE(waitUntil([&] { return closes().size() == 2; }));
    EXPECT_EQ(connection->state(), State::unauthorized());
    EXPECT_EQ(server.requestCount(), 2);

    // A wake retries at once; a link that is connecting or connected is left alone.
    connection->reconnectIfIdle();
    EXPECT_EQ(connection->state(), State::connecting());
    EXPECT_EQ(requestsMade, 3);
    connection->reconnectIfIdle();
    EXPECT_EQ(requestsMade, 3);
    ASSERT_TRUE(waitUntil([&] { return closes().size() == 3; }));
    EXPECT_EQ(connection->state(), State::unauthorized());

    server.acceptUpgrades(socketPath);
    connection->reconnectIfIdle();
    openAndGreet(1);
    connection->reconnectIfIdle();
    // Four in all: the start, the timer and two wakes. The wake after the greeting added none.
    EXPECT_EQ(requestsMade, 4);

    // The service's own "unauthorized" is a refused session too; its delay is not used.
    server.sendText(0, uR"({"v":1,"type":"error","code":"unauthorized","retryable":false,"retry_after_ms":5})"_s);
    ASSERT_TRUE(waitForState(State::unauthorized()));
    EXPECT_EQ(time.nextDue(), time.nowMilliseconds() + 300'000);

    // The state line is written once per real change, however often the state is reached again.
    EXPECT_EQ(
        log.messages().filter(u"realtime state"_s),
        QStringList({u"realtime state connecting"_s, u"realtime state unauthorized"_s, u"realtime state connecting"_s,
                     u"realtime state unauthorized"_s, u"realtime state connecting"_s, u"realtime state unauthorized"_s,
                     u"realtime state connecting"_s, u"realtime state connected"_s, u"realtime state unauthorized"_s}));
}

TEST_F(RealtimeConnectionTest, BackoffClimbsToThirtySecondsAndAGreetingResetsIt)
{
    server.rejectUpgrades(socketPath, ScriptedResponse::text("busy", 503));
    connection->start();
    // The wait doubles from 1 s, with 30 as the ceiling where doubling would give 32. A 503 ends
    // an attempt as a lost link does, in contrast to a 401, which has its own fixed wait.
    const QList<int> ladder = {1, 2, 4, 8, 16, 30, 30};
    for (int i = 0; i < ladder.size(); ++i) {
        SCOPED_TRACE(i);
        const std::chrono::seconds delay(ladder[i]);
        ASSERT_TRUE(waitForState(waitingFor(delay)));
        EXPECT_EQ(connection->failures(), i + 1);
        time.advance(delay - 1ms);
        EXPECT_EQ(requestsMade, i + 1);
        time.advance(1ms);
        EXPECT_EQ(requestsMade, i + 2);
    }
    // The last step of the loop started an eighth attempt, hence ladder.size() + 1 closes and
    // requests.
    ASSERT_TRUE(waitForState(waitingFor(30s)));
    EXPECT_EQ(closes(), QStringList(ladder.size() + 1, u"realtime closed: closed"_s));
    EXPECT_EQ(server.requestCount(), ladder.size() + 1);

    server.acceptUpgrades(socketPath);
    time.advance(30s);
    openAndGreet(1);
    EXPECT_EQ(connection->failures(), 0);
    // A normal close from the server is still a lost link to the client, and with the count back
    // at 0 it waits 1 s, not 30.
    server.closeWebSocket(0, QWebSocketProtocol::CloseCodeNormal);
    ASSERT_TRUE(waitForState(waitingFor(1s)));
}

TEST_F(RealtimeConnectionTest, FramesTheWireRefusesCloseWithInvalidMessage)
{
    // In turn: text that is not JSON, another protocol version, a type in the wrong case, and a
    // revision with a leading zero. The last shows that the form of a cursor is checked too, not
    // just the frame's type and version.
    const QStringList frames = {
        u"not json"_s,
        uR"({"v":2,"type":"ping","request_id":"r"})"_s,
        uR"({"v":1,"type":"Hello"})"_s,
        uR"({"v":1,"type":"caught_up","subscription_id":"mac-1","cursor":{"generation":"g","revision":"01"}})"_s,
    };
    connection->start();
    for (int i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(frames[i].toStdString());
        openAndGreet(i + 1);
        server.sendText(i, frames[i]);
        ASSERT_TRUE(waitForState(waitingFor(1s)));
        EXPECT_EQ(closes().last(), u"realtime closed: invalid_message"_s);
        ASSERT_TRUE(server.waitForWebSocketDisconnected(i));
        EXPECT_EQ(server.webSocketCloseCode(i), QWebSocketProtocol::CloseCodeGoingAway);
        time.advance(1s);
    }
    EXPECT_EQ(closes().size(), frames.size());
}

TEST_F(RealtimeConnectionTest, AFrameOverTheCapClosesTheSocketUnanswered)
{
    connection->start();
    openAndGreet(1);
    const int framesBefore = int(server.receivedFrames(0).size());
    // A ping that would be answered if it were shorter. The id alone is as long as the cap, so the
    // JSON around it takes the message over.
    server.sendText(0, uR"({"v":1,"type":"ping","request_id":")"_s +
                           QString(int(RealtimeConnection::maximumIncomingSize), u'x') + u"\"}"_s);
    ASSERT_TRUE(server.waitForWebSocketDisconnected(0));
    EXPECT_EQ(server.webSocketCloseCode(0), QWebSocketProtocol::CloseCodeTooMuchData);
    EXPECT_TRUE(waitForState(waitingFor(1s)));
    EXPECT_EQ(server.receivedFrames(0).size(), framesBefore) << "no pong carries the huge id back";
}

TEST_F(RealtimeConnectionTest, ABinaryFrameOfValidJSONCountsLikeText)
{
    connection->setDesiredStreams({user});
    connection->start();
    ASSERT_TRUE(server.waitForWebSockets(1));
    server.sendBinary(0, hello().toUtf8());
    ASSERT_TRUE(waitForState(State::connected()));
    ASSERT_TRUE(waitForFrameCount(0, 1));
    // The client's own frames stay text even when the greeting came as binary, or the entry would
    // begin with "binary:".
    EXPECT_EQ(framesAt(0), QStringList{subscribeFrame(u"mac-1"_s, u"mac-2"_s, u"user:u1"_s, userHints)});

    server.sendBinary(0, "\xff\xfe");
    ASSERT_TRUE(waitForState(waitingFor(1s)));
    EXPECT_EQ(closes(), QStringList{u"realtime closed: invalid_message"_s});
}

TEST_F(RealtimeConnectionTest, StartTwiceConnectsOnceAndStopWhileWaitingNeverConnectsAgain)
{
    connection->start();
    connection->start();
    ASSERT_TRUE(server.waitForWebSockets(1));
    EXPECT_EQ(requestsMade, 1);

    server.dropWebSocket(0);
    ASSERT_TRUE(waitForState(waitingFor(1s)));
    // Kept before the stop, since the description holds the deadline and stop() replaces the state
    // with idle.
    const State waiting = connection->state();
    connection->stop();
    EXPECT_EQ(connection->state(), State::idle());
    EXPECT_EQ(time.pendingTimers(), 0);
    time.advance(1h);
    EXPECT_EQ(requestsMade, 1);
    EXPECT_EQ(server.requestCount(), 1);
    // Stopped, a wake does nothing either.
    connection->reconnectIfIdle();
    EXPECT_EQ(requestsMade, 1);
    EXPECT_EQ(seen, QStringList({u"state connecting"_s, u"state "_s + waiting.description(), u"state idle"_s}));
}

TEST_F(RealtimeConnectionTest, StopClosesAnOpenSocketWithGoingAwayAndStartResumes)
{
    connection->setDesiredStreams({project});
    connection->start();
    openAndGreet(1);
    server.sendText(0, subscribed(u"mac-1"_s, u"mac-2"_s, u"project:p1"_s, u"fresh"_s, cursor(u"g"_s, 10)));
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));

    connection->stop();
    ASSERT_TRUE(server.waitForWebSocketDisconnected(0));
    EXPECT_EQ(server.webSocketCloseCode(0), QWebSocketProtocol::CloseCodeGoingAway);
    EXPECT_EQ(connection->state(), State::idle());
    // Stopping is not a failure: nothing is logged as closed and nothing waits.
    EXPECT_TRUE(closes().isEmpty());
    EXPECT_EQ(time.pendingTimers(), 0);

    connection->start();
    openAndGreet(2);
    ASSERT_TRUE(waitForFrameCount(1, 1));
    // stop() keeps the cursors and the id counter, so the new socket resumes from 10 under mac-3.
    EXPECT_EQ(framesAt(1),
              QStringList{subscribeFrame(u"mac-3"_s, u"mac-4"_s, u"project:p1"_s, projectHints, cursor(u"g"_s, 10))});
}

TEST_F(RealtimeConnectionTest, AFailingRequestMakerWaitsWithoutOpeningOrLoggingAClose)
{
    makerFails = true;
    connection->start();
    // Checked without waiting for I/O: the exception is handled within start(), which goes
    // straight to a wait and doesn't pass it on to the caller.
    EXPECT_EQ(connection->state(), waitingFor(1s));
    EXPECT_TRUE(closes().isEmpty());
    time.advance(1s);
    EXPECT_EQ(connection->state(), waitingFor(2s));
    EXPECT_EQ(requestsMade, 2);

    makerFails = false;
    time.advance(2s);
    openAndGreet(1);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST(RealtimeConnectionSocket, ASocketThatCannotOpenFailsLikeAnyOtherAttempt)
{
    VirtualTime time;
    CapturingLog log{{u"pelorin.live.realtime"_s}};
    int attempts = 0;
    // No server is needed, since the attempt fails before a handshake is sent. The locals the
    // maker captures are declared before the connection and so outlive it.
    RealtimeConnection connection(
        {},
        [&] {
            ++attempts;
            // Qt refuses a scheme other than ws or wss from inside open().
            return RealtimeConnection::Request{QNetworkRequest(QUrl(u"http://127.0.0.1:9/x"_s)), {}};
        },
        time, time);
    connection.start();
    ASSERT_TRUE(waitUntil([&] { return connection.state() == State::waiting(time.nowMilliseconds() + 1000); }));
    EXPECT_EQ(log.messages().filter(u"realtime closed"_s), QStringList{u"realtime closed: closed"_s});
    time.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return connection.state() == State::waiting(time.nowMilliseconds() + 2000); }));
    EXPECT_EQ(attempts, 2);
    connection.stop();
    EXPECT_EQ(time.pendingTimers(), 0);
}

TEST_F(RealtimeConnectionTest, TheOwnerMayStopOrDestroyTheConnectionFromItsCallbacks)
{
    connection->setDesiredStreams({user, project});
    connection->onEvent = [this](const RealtimeEvent& event) {
        events.append(event);
        // This runs inside the connection's own handling of the greeting, between the ready event
        // and the subscribes that follow it, so the connection has to notice the stop when the
        // callback returns.
        connection->stop();
    };
    connection->start();
    ASSERT_TRUE(server.waitForWebSockets(1));
    server.sendText(0, hello());
    ASSERT_TRUE(server.waitForWebSocketDisconnected(0));
    EXPECT_EQ(server.webSocketCloseCode(0), QWebSocketProtocol::CloseCodeGoingAway);
    // Stopped on the ready event: the subscribe frames that followed it were never sent.
    EXPECT_TRUE(server.receivedFrames(0).isEmpty());
    EXPECT_EQ(events, QList<RealtimeEvent>{ready});
    EXPECT_EQ(connection->state(), State::idle());

    // This destroys the connection that holds the very function being run. The lambda therefore
    // touches nothing after the reset, and the connection must not use its members once the call
    // returns.
    connection->onEvent = [this](const RealtimeEvent&) { connection.reset(); };
    connection->start();
    ASSERT_TRUE(server.waitForWebSockets(2));
    server.sendText(1, hello());
    ASSERT_TRUE(waitUntil([&] { return connection == nullptr; }));
    ASSERT_TRUE(server.waitForWebSocketDisconnected(1));
    // A timer left behind by the destroyed connection would fire within this hour.
    time.advance(1h);
}

TEST(RealtimeConnectionText, CloseReasonsReachTheLogSanitisedAndCapped)
{
    EXPECT_EQ(RealtimeConnection::loggable(u"timeout"_s), u"timeout"_s);
    // The line feed, the escape character and the right-to-left override each become one U+FFFD.
    // The printable rest of the escape sequence, [31m, stays as it is.
    EXPECT_EQ(RealtimeConnection::loggable(u"bad\ncode\x1b[31m\u202Eevil"_s), u"bad\uFFFDcode\uFFFD[31m\uFFFDevil"_s);
    const QString longReason(500, u'x');
    const QString logged = RealtimeConnection::loggable(longReason);
    EXPECT_EQ(logged.size(), RealtimeConnection::maximumLoggedReasonLength + 1);
    EXPECT_TRUE(logged.endsWith(QChar(0x2026)));
    // A cut never leaves half a surrogate pair.
    const QString emoji = QString(RealtimeConnection::maximumLoggedReasonLength - 1, u'x') + u"😀😀"_s;
    // One place is left before the cap, but the first emoji needs two UTF-16 units. It is dropped
    // whole, so the result is one character shorter than after a usual cut.
    EXPECT_EQ(RealtimeConnection::loggable(emoji),
              QString(RealtimeConnection::maximumLoggedReasonLength - 1, u'x') + QChar(0x2026));
}

// The log names the codes the service defines; any other code's words are the server's.
TEST_F(RealtimeConnectionTest, AServiceErrorCodeIsLoggedByNameOnlyWhenTheServiceDefinesIt)
{
    const QList<std::pair<QString, QString>> cases = {
        {u"subscription_denied"_s, u"subscription_denied"_s},
        {u"bad\ncode"_s, u"unknown code"_s},
        {u"upstream said Authorization: Bearer t0k"_s, u"unknown code"_s},
        {u"unauthorized"_s, u"unauthorized"_s},
    };
    connection->start();
    int socket = 0;
    for (const auto& [code, logged] : cases) {
        SCOPED_TRACE(code.toStdString());
        openAndGreet(socket + 1);
        // Without this the wait below would be satisfied by the close line of the round before.
        log.clear();
        // Built as a QJsonObject so that the line break in one of the codes is escaped and the
        // frame stays valid JSON; otherwise it would be refused as invalid_message.
        const QJsonObject error{{u"v"_s, 1}, {u"type"_s, u"error"_s}, {u"code"_s, code}, {u"retryable"_s, false}};
        server.sendText(socket, QString::fromUtf8(QJsonDocument(error).toJson(QJsonDocument::Compact)));
        ASSERT_TRUE(waitUntil([&] { return !closes().isEmpty(); }));
        EXPECT_EQ(closes(), QStringList{u"realtime closed: "_s + logged});
        for (const QString& message : log.messages()) {
            EXPECT_FALSE(message.contains(u"bad"_s) || message.contains(u"upstream"_s) || message.contains(u"t0k"_s))
                << message.toStdString();
        }
        // On to the reconnection, and no further.
        time.advance(std::chrono::milliseconds(time.nextDue() - time.nowMilliseconds()));
        ++socket;
    }
}

TEST_F(RealtimeConnectionTest, AFailureLogsItsCloseAtDefaultLevelThenTheReconnectAndTheWait)
{
    connection->start();
    openAndGreet(1);
    log.clear();
    server.sendText(0, uR"({"v":1,"type":"error","code":"overloaded","retryable":true,"retry_after_ms":7000})"_s);
    ASSERT_TRUE(waitForState(waitingFor(7s)));
    // The lines tell a failure in order: why the link closed, how long until the next try, then
    // the state that results. The close alone is at Default level.
    const QList<CapturingLog::Entry> expected{
        {SystemLog::Level::Default, u"pelorin.live.realtime"_s, u"realtime closed: unknown code"_s},
        {SystemLog::Level::Info, u"pelorin.live.realtime"_s,
         u"realtime reconnect in 7000 ms (failure 1: unknown code)"_s},
        {SystemLog::Level::Info, u"pelorin.live.realtime"_s, u"realtime state "_s + waitingFor(7s).description()},
    };
    EXPECT_EQ(log.entries(), expected);

    // The next failure without a greeting counts on; a refused session waits five minutes.
    server.rejectUpgrades(socketPath, ScriptedResponse::json(R"({"error":"unauthorized"})", 401));
    time.advance(7s);
    ASSERT_TRUE(waitForState(State::unauthorized()));
    // The count is 2 because no greeting came in between, and the fixed wait replaces the 2 s that
    // the backoff gives for two failures.
    EXPECT_TRUE(log.messages().contains(u"realtime reconnect in 300000 ms (failure 2: unauthorized)"_s));
    // The bearer token the handshake carried is nowhere in the log.
    for (const QString& message : log.messages()) {
        EXPECT_FALSE(message.contains(u"t0k"_s) || message.contains(u"Bearer"_s)) << message.toStdString();
    }
}

TEST(RealtimeConnectionRequest, TheClientsSubprotocolHeaderBecomesTheHandshakeOption)
{
    QNetworkRequest request(QUrl(u"wss://example.test/api/v4/realtime/websocket"_s));
    request.setRawHeader("Authorization", "Bearer t");
    // The list is split at commas, trimmed and stripped of its repeat while the order is kept, so
    // three entries become two.
    request.setRawHeader("Sec-WebSocket-Protocol", "pelorin.realtime.v1, other ,pelorin.realtime.v1");
    const auto made = RealtimeConnection::Request::fromClientRequest(request);
    EXPECT_EQ(made.subprotocols, QStringList({u"pelorin.realtime.v1"_s, u"other"_s}));
    EXPECT_FALSE(made.request.hasRawHeader("Sec-WebSocket-Protocol"));
    EXPECT_EQ(made.request.rawHeader("Authorization"), "Bearer t");
    EXPECT_EQ(made.request.url(), request.url());
}

TEST(RealtimeConnectionBackoff, LadderAndStateDescriptions)
{
    // Indexed by the failure count. 0 and 1 both give 1 s, then the wait doubles up to 16 s at 5
    // failures, and from 6 on it is 30 s.
    const QList<qint64> seconds = {1, 1, 2, 4, 8, 16, 30, 30, 30};
    for (int failures = 0; failures < seconds.size(); ++failures) {
        EXPECT_EQ(RealtimeConnection::backoff(failures), std::chrono::seconds(seconds[failures])) << failures;
    }
    // A count this large can't serve as a shift or a power, so the ceiling has to hold before any
    // such step.
    EXPECT_EQ(RealtimeConnection::backoff(std::numeric_limits<qint64>::max()), 30s);
    EXPECT_EQ(State::waiting(0).description(), u"waiting until 1970-01-01T00:00:00.000Z"_s);
    EXPECT_EQ(State::unauthorized().description(), u"unauthorized"_s);
    EXPECT_NE(State::waiting(1), State::waiting(2));
    EXPECT_EQ(State::waiting(2), State::waiting(2));
}

// Qt reports a refused handshake only in its error text. This pins that wording against a real
// socket, so a Qt that words it differently fails here rather than turning 401 into a back-off.
TEST(RealtimeConnectionQt, TheStatusOfARefusedHandshakeIsReadFromQtsErrorText)
{
    for (const int status : {401, 503}) {
        SCOPED_TRACE(status);
        ScriptedServer server;
        server.rejectUpgrades("/live", ScriptedResponse::text("no", status));
        QWebSocket socket;
        QSignalSpy errors(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
        socket.open(server.webSocketURL(u"/live"_s));
        ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
        const auto reported = errors.first().first().value<QAbstractSocket::SocketError>();
        EXPECT_EQ(RealtimeConnection::handshakeStatus(reported, socket.errorString()), status)
            << int(reported) << " " << socket.errorString().toStdString();
    }

    // A link that did open and was then dropped raises an error as well, but there is no handshake
    // status to find in it.
    ScriptedServer server;
    QWebSocket socket;
    QSignalSpy errors(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
    socket.open(server.webSocketURL(u"/live"_s));
    ASSERT_TRUE(server.waitForWebSockets(1));
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    server.dropWebSocket(0);
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(RealtimeConnection::handshakeStatus(errors.first().first().value<QAbstractSocket::SocketError>(),
                                                  socket.errorString()),
              std::nullopt);
}

TEST(RealtimeConnectionQt, TheStatusIsReadInAnyLanguageAndNotFromAddresses)
{
    using E = QAbstractSocket::SocketError;
    // Translated texts must give the status whatever their words are. The 1234 in a reason phrase
    // and the port 443 are numbers that must not be taken for it. The last case has a fitting text
    // but another kind of error, so it yields none.
    const struct
    {
        E error;
        QString text;
        std::optional<int> status;
    } cases[] = {
        {E::ConnectionRefusedError,
         u"QWebSocketPrivate::processHandshake: Nicht behandelter HTTP-Statuscode: 401 (Unauthorized)."_s, 401},
        {E::ConnectionRefusedError, u"processHandshake : code d’état HTTP non géré : 503 (Busy 1234)."_s, 503},
        {E::ConnectionRefusedError, u"Connection refused"_s, std::nullopt},
        {E::ConnectionRefusedError, u"Verbindung zu 127.0.0.1:443 abgelehnt"_s, std::nullopt},
        {E::RemoteHostClosedError, u"Unhandled http status code: 401 (Unauthorized)."_s, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RealtimeConnection::handshakeStatus(c.error, c.text), c.status) << c.text.toStdString();
    }
}
