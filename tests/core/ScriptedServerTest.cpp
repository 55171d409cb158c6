/*
 * Exercises the scripted HTTP and WebSocket server that other tests lean on, using Qt's real
 * network clients against it. The HTTP tests set routes or holds, send requests and compare both
 * the reply and the server's own request log. The WebSocket tests do the same for handshakes,
 * frames and closes, where an upgrade is logged as a request and, once accepted, also gets a
 * socket index. Client and server learn of events at different moments, so the tests wait for each
 * side before they check it.
 */
#include "support/ScriptedServer.h"

#include "support/AsyncTest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>
#include <gtest/gtest.h>
#include <memory>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

class ScriptedServerTest : public ::testing::Test
{
protected:
    ScriptedServer server;
    QNetworkAccessManager network;

    // Sends any method by name through one path. The reply becomes a child of `network`, so tests
    // may drop the pointer and the fixture still frees it.
    QNetworkReply* send(const QByteArray& method, const QString& pathAndQuery, const HeaderList& headers = {},
                        const QByteArray& body = {})
    {
        QNetworkRequest request(server.url(pathAndQuery));
        for (const auto& [name, value] : headers) {
            request.setRawHeader(name, value);
        }
        QNetworkReply* reply = network.sendCustomRequest(request, method, body);
        reply->setParent(&network);
        return reply;
    }

    // A failed reply counts as finished too, so callers check the status or the error separately.
    static bool finish(QNetworkReply* reply)
    {
        return waitUntil([reply] { return reply->isFinished(); });
    }

    // Gives 0 when no HTTP status arrived, because an invalid QVariant converts to 0.
    static int status(QNetworkReply* reply)
    {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
};

} // namespace

TEST_F(ScriptedServerTest, FixedSequenceAndHandlerRoutesAndUnroutedIs404)
{
    server.route("GET", "/fixed", ScriptedResponse::json(R"({"a":1})"));
    // The last answer of a sequence repeats once the list is used up: three GETs below give 200,
    // 503 and 503 again.
    server.routeSequence("GET", "/seq", {ScriptedResponse::text("first"), ScriptedResponse::text("second", 503)});
    // The handler builds its answer from the logged request. The header is sent as `X-Mark` and
    // read as `x-mark`, so the lookup must ignore case; body "ping" and mark "m1" give "ping m1".
    server.routeHandler("POST", "/echo", [](const ScriptedRequest& request) {
        return ScriptedResponse::text(request.body + " " + request.header("x-mark"), 201);
    });

    struct Case
    {
        QByteArray method;
        QString path;
        int status;
        QByteArray body;
    };
    // The order of the rows matters: the `/seq` rows use up the sequence one by one, and the
    // `/nowhere` row must stay at index 6 for the log checks below. The last row shows that a
    // route belongs to its method as well as its path, since `/fixed` is only set for GET.
    const QList<Case> cases = {
        {"GET", u"/fixed"_s, 200, R"({"a":1})"},   {"GET", u"/fixed"_s, 200, R"({"a":1})"},
        {"GET", u"/seq"_s, 200, "first"},          {"GET", u"/seq"_s, 503, "second"},
        {"GET", u"/seq"_s, 503, "second"},         {"POST", u"/echo"_s, 201, "ping m1"},
        {"GET", u"/nowhere"_s, 404, "no route\n"}, {"POST", u"/fixed"_s, 404, "no route\n"},
    };
    for (const Case& c : cases) {
        QNetworkReply* reply = send(c.method, c.path, {{"X-Mark", "m1"}}, c.method == "POST" ? "ping" : "");
        ASSERT_TRUE(finish(reply)) << c.path.toStdString();
        EXPECT_EQ(status(reply), c.status) << c.path.toStdString();
        EXPECT_EQ(reply->readAll(), c.body) << c.path.toStdString();
    }
    // Unrouted requests are logged and marked answered like the others, so eight rows give eight
    // entries. The assertion also guards the access to index 6.
    ASSERT_EQ(server.requestCount(), cases.size());
    EXPECT_EQ(server.request(6).rawPath, "/nowhere");
    EXPECT_TRUE(server.request(6).answered);
    EXPECT_EQ(server.requestsTo("GET", "/seq").size(), 3);
    // Only the URL is compared, so this reply is not awaited. It comes after the count check
    // because it sends one more request.
    EXPECT_EQ(send("GET", u"/fixed"_s)->request().url().toString(), server.baseURL().toString() + u"/fixed"_s);
}

TEST_F(ScriptedServerTest, LogKeepsRawPathOrderedQueryHeadersAndBody)
{
    // The route is given in its encoded form. Decoded, `a%2Fb` would look like two path segments,
    // which is why the log keeps `rawPath` next to `path`.
    server.route("PUT", "/v1/items/a%2Fb", ScriptedResponse::empty(204));
    QNetworkReply* reply =
        send("PUT", u"/v1/items/a%2Fb?z=1&a=x+y&a=%2B&flag&e=%C3%A9"_s,
             {{"Authorization", "Bearer t0k"}, {"Content-Type", "application/json"}}, R"({"name":"n"})");
    ASSERT_TRUE(finish(reply));
    EXPECT_EQ(status(reply), 204);

    const ScriptedRequest request = server.lastRequest();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.rawPath, "/v1/items/a%2Fb");
    EXPECT_EQ(request.path, u"/v1/items/a/b"_s);
    EXPECT_EQ(request.rawQuery, "z=1&a=x+y&a=%2B&flag&e=%C3%A9");
    // Order and repeated names are kept. A bare `+` decodes to a space while `%2B` decodes to a
    // plus, so the two `a` values differ. A name without `=` is still listed; null and empty
    // strings compare equal here, so either passes for `flag`.
    const QList<std::pair<QString, QString>> query = {
        {u"z"_s, u"1"_s}, {u"a"_s, u"x y"_s}, {u"a"_s, u"+"_s}, {u"flag"_s, QString()}, {u"e"_s, u"é"_s}};
    EXPECT_EQ(request.query, query);
    EXPECT_EQ(request.queryValues(u"a"_s), QStringList({u"x y"_s, u"+"_s}));
    // An absent name gives no value at all, unlike `flag`, which is present in the list with an
    // empty one.
    EXPECT_EQ(request.queryValue(u"missing"_s), std::nullopt);
    EXPECT_EQ(request.header("authorization"), "Bearer t0k");
    EXPECT_EQ(request.header("CONTENT-TYPE"), "application/json");
    EXPECT_FALSE(request.hasHeader("X-Absent"));
    EXPECT_EQ(request.body, R"({"name":"n"})");
}

TEST_F(ScriptedServerTest, KeepAliveReusesOneConnectionAndParallelRequestsAllAnswer)
{
    server.route("GET", "/a", ScriptedResponse::text("a"));
    // Each request finishes before the next is sent, so the connection is free to be used again.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(finish(send("GET", u"/a"_s)));
    }
    EXPECT_EQ(server.request(0).connection, server.request(2).connection);
    EXPECT_EQ(server.connectionCount(), 1);

    QList<QNetworkReply*> replies;
    // All six are sent before the event loop runs, so they compete for connections. How many Qt
    // opens is its own choice, hence the check for more than one and not for an exact number. The
    // query differs per request, yet the `/a` route answers them all.
    for (int i = 0; i < 6; ++i) {
        replies.append(send("GET", u"/a?n=%1"_s.arg(i)));
    }
    ASSERT_TRUE(waitUntil([&] { return std::ranges::all_of(replies, &QNetworkReply::isFinished); }));
    for (QNetworkReply* reply : replies) {
        EXPECT_EQ(reply->readAll(), "a");
    }
    EXPECT_GT(server.connectionCount(), 1);
    // Three requests in sequence and six in parallel.
    EXPECT_EQ(server.requestCount(), 9);
}

TEST_F(ScriptedServerTest, ETagAnswers304OnlyWhenIfNoneMatchMatches)
{
    // The tag is given bare; the header carries it in quotes.
    server.route("GET", "/doc", ScriptedResponse::json("{}").withETag("v7"));
    QNetworkReply* first = send("GET", u"/doc"_s);
    ASSERT_TRUE(finish(first));
    EXPECT_EQ(status(first), 200);
    EXPECT_EQ(first->rawHeader("ETag"), "\"v7\"");

    // The match has to be found inside a list and despite the weak prefix `W/`: the second entry
    // names v7, so the answer is 304 with the tag and no body. The other request names only v6 and
    // gets the full document.
    QNetworkReply* same = send("GET", u"/doc"_s, {{"If-None-Match", "\"v6\", W/\"v7\""}});
    QNetworkReply* other = send("GET", u"/doc"_s, {{"If-None-Match", "\"v6\""}});
    ASSERT_TRUE(finish(same) && finish(other));
    EXPECT_EQ(status(same), 304);
    EXPECT_EQ(same->rawHeader("ETag"), "\"v7\"");
    EXPECT_TRUE(same->readAll().isEmpty());
    EXPECT_EQ(status(other), 200);
    EXPECT_EQ(other->readAll(), "{}");

    // A star matches any tag, and an empty header matches none.
    EXPECT_TRUE(ifNoneMatchMatches("*", "\"x\""));
    EXPECT_FALSE(ifNoneMatchMatches("", "\"x\""));
}

TEST_F(ScriptedServerTest, RedirectsAreFollowedAbsoluteAndRelative)
{
    // The first hop has an absolute location, the second a relative one, so both forms pass
    // through the resolving step below.
    server.route("GET", "/old", ScriptedResponse::redirect(301, server.url(u"/middle"_s).toEncoded()));
    server.route("GET", "/middle", ScriptedResponse::redirect(307, "new?x=1"));
    server.route("GET", "/new", ScriptedResponse::text("arrived"));

    // The hops are followed here, one request each, as the product follows them: Qt's own
    // following now and then sends a hop a second time on the same connection under load.
    struct Hop
    {
        QString path;
        int status;
        QByteArray location;
    };
    const QList<Hop> hops = {
        {u"/old"_s, 301, server.url(u"/middle"_s).toEncoded()},
        {u"/middle"_s, 307, "new?x=1"},
    };
    QUrl next = server.url(u"/old"_s);
    for (const Hop& hop : hops) {
        QNetworkRequest request(next);
        // Without the manual policy Qt may follow the redirect itself, and the status and Location
        // of the single hop would not be seen.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = network.get(request);
        reply->setParent(&network);
        ASSERT_TRUE(finish(reply)) << hop.path.toStdString();
        EXPECT_EQ(status(reply), hop.status) << hop.path.toStdString();
        // This must hold before going on, because the next URL is computed from the expected
        // location and not from the received one.
        ASSERT_EQ(reply->rawHeader("Location"), hop.location) << hop.path.toStdString();
        // A relative location replaces the last path segment: "new?x=1" against `/middle` gives
        // `/new?x=1`. An absolute one replaces the whole URL.
        next = next.resolved(QUrl::fromEncoded(hop.location));
    }
    EXPECT_EQ(next, server.url(u"/new?x=1"_s));
    QNetworkReply* reply = network.get(QNetworkRequest(next));
    reply->setParent(&network);
    ASSERT_TRUE(finish(reply));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(reply->readAll(), "arrived");
    ASSERT_EQ(server.requestCount(), 3);
    // `target` holds the path together with the query, while the route for `/new` was found by the
    // path alone.
    EXPECT_EQ(server.request(1).target, "/middle");
    EXPECT_EQ(server.request(2).target, "/new?x=1");
}

TEST_F(ScriptedServerTest, HeldReplyWaitsUntilReleased)
{
    server.route("GET", "/slow", ScriptedResponse::text("late"));
    server.route("GET", "/fast", ScriptedResponse::text("soon"));
    // The hold covers this route only, so `/fast` can finish while both slow requests wait.
    server.hold("GET", "/slow");
    // The two slow requests may reach the server in either order; `n` tells them apart in the log.
    QNetworkReply* slowOne = send("GET", u"/slow?n=1"_s);
    QNetworkReply* slowTwo = send("GET", u"/slow?n=2"_s);
    QNetworkReply* fast = send("GET", u"/fast"_s);
    ASSERT_TRUE(finish(fast));
    // The fast reply being finished does not prove that both slow requests have arrived, so the
    // held count is awaited before anything is released.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount("GET", "/slow") == 2; }));
    EXPECT_FALSE(slowOne->isFinished());
    EXPECT_FALSE(slowTwo->isFinished());

    // The script runs at release time, so a changed route is what the client gets.
    server.routeSequence("GET", "/slow", {ScriptedResponse::text("one"), ScriptedResponse::text("two", 500)});
    // The earliest logged slow request is the one `releaseOne` is expected to answer. Its `n`
    // value then tells which client reply must finish and which must stay open.
    const int firstHeld = server.requestsTo("GET", "/slow").first().index;
    ASSERT_TRUE(server.releaseOne("GET", "/slow"));
    const QNetworkReply* released = server.request(firstHeld).queryValue(u"n"_s) == u"1"_s ? slowOne : slowTwo;
    QNetworkReply* stillHeld = released == slowOne ? slowTwo : slowOne;
    ASSERT_TRUE(waitUntil([&] { return released->isFinished(); }));
    EXPECT_FALSE(stillHeld->isFinished());
    EXPECT_EQ(server.heldCount(), 1);

    // Returns how many requests it let go, here the one still held. That request takes the second
    // entry of the new sequence, so its status is 500.
    EXPECT_EQ(server.release("GET", "/slow"), 1);
    ASSERT_TRUE(finish(stillHeld));
    EXPECT_EQ(status(stillHeld), 500);
    // `held` stays set after the answer: it records that the request once waited, not that it
    // still does.
    EXPECT_TRUE(server.request(firstHeld).held);
    EXPECT_TRUE(server.request(firstHeld).answered);
    EXPECT_EQ(server.abandonedRequests(), 0);

    // After release the route answers at once again.
    ASSERT_TRUE(finish(send("GET", u"/slow"_s)));
}

TEST_F(ScriptedServerTest, ClientAbortOfHeldRequestIsRecordedAsAbandoned)
{
    // No route is needed, as the request is never released and so never reaches a script.
    server.hold("GET", "/slow");
    QSignalSpy abandoned(&server, &ScriptedServer::requestAbandoned);
    QNetworkReply* reply = send("GET", u"/slow"_s);
    // The abort has to hit a request the server already has; cancelled earlier, it might never be
    // logged, and there would be nothing to abandon.
    ASSERT_TRUE(server.waitForRequests(1));
    reply->abort();
    // The server learns of the abort from the closed connection, which takes further turns of the
    // event loop.
    ASSERT_TRUE(server.waitForAbandoned(1));
    ASSERT_EQ(abandoned.size(), 1);
    // The signal carries the index of the request in the log, 0 for the first.
    EXPECT_EQ(abandoned.first().first().toInt(), 0);
    EXPECT_TRUE(server.request(0).abandoned);
    EXPECT_FALSE(server.request(0).answered);
    // An abandoned request leaves the held ones, so a later release finds nothing to answer.
    EXPECT_EQ(server.heldCount(), 0);
    EXPECT_EQ(server.releaseAll(), 0);
}

TEST_F(ScriptedServerTest, DroppedConnectionIsATransferFailure)
{
    // Qt quietly re-sends a request whose connection closed early, so every attempt is dropped.
    server.route("POST", "/broken", ScriptedResponse::dropConnection());
    QNetworkReply* failed = send("POST", u"/broken"_s, {}, "x");
    ASSERT_TRUE(finish(failed));
    EXPECT_EQ(failed->error(), QNetworkReply::RemoteHostClosedError);
    // The number of attempts is up to Qt, so at least one is required and each logged attempt is
    // checked.
    ASSERT_GE(server.requestCount(), 1);
    for (const ScriptedRequest& request : server.requests()) {
        EXPECT_TRUE(request.dropped);
        // `dropped` means that the server ended the connection, `abandoned` that the client did. A
        // drop must not count as both.
        EXPECT_FALSE(request.abandoned);
    }
    EXPECT_EQ(server.abandonedRequests(), 0);
}

namespace {

class ScriptedWebSocketTest : public ::testing::Test
{
protected:
    ScriptedServer server;
    QWebSocket client;
    QList<ScriptedFrame> clientReceived;

    // Both kinds of message go into one list in order of arrival, with the flag true for binary.
    // Text is stored as UTF-8 bytes, the same form in which the server records its frames.
    ScriptedWebSocketTest()
    {
        QObject::connect(&client, &QWebSocket::textMessageReceived, [this](const QString& text) {
            clientReceived.append({false, text.toUtf8()});
        });
        QObject::connect(&client, &QWebSocket::binaryMessageReceived, [this](const QByteArray& data) {
            clientReceived.append({true, data});
        });
    }

    // Only starts the handshake; the caller waits for the connected state. The header is there so
    // that a test can find it in the logged upgrade request.
    void open(const QString& pathAndQuery, const QStringList& subprotocols = {})
    {
        QNetworkRequest request(server.webSocketURL(pathAndQuery));
        request.setRawHeader("Authorization", "Bearer t0k");
        QWebSocketHandshakeOptions options;
        options.setSubprotocols(subprotocols);
        client.open(request, options);
    }

    bool clientIs(QAbstractSocket::SocketState state)
    {
        return waitUntil([&] { return client.state() == state; });
    }
};

} // namespace

TEST_F(ScriptedWebSocketTest, AcceptsWithSubprotocolExchangesFramesAndClosesWithCode)
{
    server.setSupportedSubprotocols({u"pelorin.v2"_s});
    QSignalSpy connected(&server, &ScriptedServer::webSocketConnected);
    // The client offers v3 first, but the server supports only v2, so both ends must settle on v2.
    open(u"/v1/live?since=5"_s, {u"pelorin.v3"_s, u"pelorin.v2"_s});
    ASSERT_TRUE(clientIs(QAbstractSocket::ConnectedState));
    // Each side reaches the connected state on its own, so the client being connected does not
    // replace this wait.
    ASSERT_TRUE(server.waitForWebSockets(1));
    EXPECT_EQ(connected.size(), 1);
    EXPECT_EQ(client.subprotocol(), u"pelorin.v2"_s);
    EXPECT_EQ(server.webSocketSubprotocol(0), u"pelorin.v2"_s);

    const ScriptedRequest handshake = server.webSocketRequest(0);
    EXPECT_TRUE(handshake.isWebSocketUpgrade);
    EXPECT_TRUE(handshake.answered);
    EXPECT_EQ(handshake.rawPath, "/v1/live");
    EXPECT_EQ(handshake.queryValue(u"since"_s), u"5"_s);
    EXPECT_EQ(handshake.header("authorization"), "Bearer t0k");
    EXPECT_EQ(handshake.header("Sec-WebSocket-Protocol"), "pelorin.v3, pelorin.v2");
    EXPECT_EQ(server.requestCount(), 1);

    client.sendTextMessage(u"hello é"_s);
    // The length is passed explicitly because the data starts with a zero byte, where a plain C
    // string would end.
    client.sendBinaryMessage(QByteArray("\x00\x01", 2));
    ASSERT_TRUE(server.waitForFrames(0, 2));
    const QList<ScriptedFrame> expectedAtServer = {{false, "hello \xc3\xa9"}, {true, QByteArray("\x00\x01", 2)}};
    EXPECT_EQ(server.receivedFrames(0), expectedAtServer);
    EXPECT_EQ(server.receivedFrames(0).first().text(), u"hello é"_s);

    server.sendText(0, u"{\"type\":\"ping\"}"_s);
    server.sendBinary(0, "raw");
    ASSERT_TRUE(waitUntil([&] { return clientReceived.size() == 2; }));
    const QList<ScriptedFrame> expectedAtClient = {{false, R"({"type":"ping"})"}, {true, "raw"}};
    EXPECT_EQ(clientReceived, expectedAtClient);

    // The code and the reason travel in the close frame, so the client can read back exactly what
    // the server gave.
    server.closeWebSocket(0, QWebSocketProtocol::CloseCodePolicyViolated, u"token expired"_s);
    ASSERT_TRUE(clientIs(QAbstractSocket::UnconnectedState));
    EXPECT_EQ(client.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_EQ(client.closeReason(), u"token expired"_s);
    ASSERT_TRUE(server.waitForWebSocketDisconnected(0));
}

TEST_F(ScriptedWebSocketTest, DropEndsTheConnectionAbruptlyAndClientCloseIsSeen)
{
    // `error` names both a getter and a signal in QWebSocket; the overload picks the signal.
    QSignalSpy errors(&client, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
    open(u"/live"_s);
    ASSERT_TRUE(server.waitForWebSockets(1));
    ASSERT_TRUE(clientIs(QAbstractSocket::ConnectedState));
    EXPECT_TRUE(client.subprotocol().isEmpty());
    server.dropWebSocket(0);
    ASSERT_TRUE(clientIs(QAbstractSocket::UnconnectedState));
    // No close frame: the client sees the peer vanish.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().first().value<QAbstractSocket::SocketError>(), QAbstractSocket::RemoteHostClosedError);
    EXPECT_TRUE(server.waitForWebSocketDisconnected(0));

    open(u"/live"_s);
    // The same client object connects again, but the server counts sockets over its whole life:
    // the dropped one keeps index 0 and this one gets index 1.
    ASSERT_TRUE(server.waitForWebSockets(2));
    ASSERT_TRUE(clientIs(QAbstractSocket::ConnectedState));
    client.close(QWebSocketProtocol::CloseCodeGoingAway, u"bye"_s);
    ASSERT_TRUE(server.waitForWebSocketDisconnected(1));
    EXPECT_EQ(server.webSocketCloseCode(1), QWebSocketProtocol::CloseCodeGoingAway);
    EXPECT_EQ(server.webSocketCloseReason(1), u"bye"_s);
    // Still the one error from the drop: an orderly close adds none.
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(ScriptedWebSocketTest, ScriptedRefusalIsAClientErrorAndHeldUpgradeWaitsForRelease)
{
    // The list holds one refusal, so the first upgrade gets the 401 and later ones are accepted.
    server.rejectUpgradesThenAccept("/live", {ScriptedResponse::text("denied", 401)});
    QSignalSpy errors(&client, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
    open(u"/live"_s);
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_NE(client.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(client.errorString().contains(u"401"_s)) << client.errorString().toStdString();
    // A refused upgrade is logged and answered as a request but never becomes a socket.
    EXPECT_EQ(server.webSocketCount(), 0);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(server.request(0).isWebSocketUpgrade);
    EXPECT_TRUE(server.request(0).answered);

    // The first attempt must have ended before the same client is opened again.
    ASSERT_TRUE(clientIs(QAbstractSocket::UnconnectedState));
    // An upgrade is a GET request, so an ordinary hold on the path stops it too.
    server.hold("GET", "/live");
    open(u"/live"_s);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(server.webSocketCount(), 0);
    EXPECT_EQ(server.release("GET", "/live"), 1);
    ASSERT_TRUE(server.waitForWebSockets(1));
    ASSERT_TRUE(clientIs(QAbstractSocket::ConnectedState));
    // Socket and request indexes differ here: socket 0 came from log entry 1, since entry 0 was
    // refused.
    EXPECT_EQ(server.webSocketRequest(0).index, 1);
}

TEST(ScriptedServerShutdown, DestroyingTheServerEndsOpenConnections)
{
    // Held by pointer so that the server can be destroyed while both clients are still alive.
    auto server = std::make_unique<ScriptedServer>();
    server->hold("GET", "/slow");
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(server->url(u"/slow"_s))));
    QWebSocket client;
    client.open(server->webSocketURL(u"/live"_s));
    ASSERT_TRUE(server->waitForWebSockets(1));
    // The held GET and the upgrade both count as requests. Waiting for both makes sure that the
    // server has something open on each kind of connection when it goes.
    ASSERT_TRUE(server->waitForRequests(2));

    server.reset();
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished() && client.state() == QAbstractSocket::UnconnectedState; }));
    // The GET was never answered, so it must end with an error and not as an empty success.
    EXPECT_NE(reply->error(), QNetworkReply::NoError);
}
