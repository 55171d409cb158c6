/*
 * Runs the API client against a scripted HTTP server and checks both ends: what the server
 * received and what the call returned or threw. A test scripts its routes first, starts a call,
 * then reads the server's recorded requests by index and the client's response cache. The client
 * also takes a virtual clock, so time outs are reached by moving time by hand. Tests that catch a
 * call in flight keep one order: hold the route, start the call, wait until the server has the
 * request, and then move time, cancel or destroy the client.
 */
#include "ClientTestSupport.h"
#include "client/APIErrorEnvelope.h"
#include "client/ClientIdentity.h"
#include "client/EmptyRequestBody.h"
#include "client/PathSegment.h"
#include "core/BuildVersion.h"
#include "support/ScriptedServer.h"
#include "support/VirtualTime.h"

#include <QTcpServer>
#include <QThread>
#include <QWebSocket>
#include <zlib.h>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Full paths as the server sees them. The calls below mostly pass the part after /api/v4/pelorin,
// such as "thing", and the client's URL builder adds the prefix.
const QByteArray projectsPath = "/api/v4/pelorin/projects";
const QByteArray thingPath = "/api/v4/pelorin/thing";

// GoogleTest builds a new fixture for each test, so request indexes start at 0 and the cache
// starts empty.
class APIClientTest : public ::testing::Test
{
protected:
    APIClientTest() : client(APIClientConfiguration{server.baseURL().toString(), u"secret-token"_s}, time) {}

    // Built by the client's own URL builder, so the result also serves as the key for lookups in
    // responseCache().
    QUrl apiURL(const QString& path) { return client.urlBuilder().apiURL(path); }

    // The order of these members matters. The client is built from the server's address and the
    // clock, so both must exist before it, and on destruction the client goes first while they are
    // still alive.
    VirtualTime time;
    ScriptedServer server;
    PelorinAPIClient client;
};

// Runs the task and hands back the API error it failed with. The result is optional, so tests
// check it before they read it.
std::optional<PelorinAPIError> apiErrorOf(QCoro::Task<NamedThing> task)
{
    // A QCoro task can be moved but not copied, hence the move.
    return failureOf<PelorinAPIError>(std::move(task));
}

// `data` as a gzip stream, the way a server sends a body under Content-Encoding: gzip.
QByteArray gzip(const QByteArray& data)
{
    z_stream stream{};
    // Adding 16 to the window bits (15, the largest window) makes zlib write a gzip header and
    // trailer instead of its own zlib wrapper.
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the worst-case size for this stream's settings, so it has to come after
    // deflateInit2. With that much room a single deflate call with Z_FINISH reaches Z_STREAM_END.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    // zlib declares next_in without const in its default build; deflate reads from it and does not
    // write to it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer down to the bytes written. What lies behind them is uninitialized and would
    // otherwise be sent as part of the body.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Takes bytes that are already compressed, so a test can damage the stream before it is served.
ScriptedResponse gzipped(QByteArray compressed)
{
    return ScriptedResponse::json(std::move(compressed)).withHeader("Content-Encoding", "gzip");
}

} // namespace

TEST_F(APIClientTest, EveryRequestCarriesAcceptBearerTokenAndUserAgent)
{
    server.route("GET", thingPath, ScriptedResponse::json(R"({"name":"a"})"));
    server.route("POST", thingPath, ScriptedResponse::json(R"({"name":"b"})"));

    EXPECT_EQ(call(client.get<NamedThing>(u"thing"_s, {}, {})).name, u"a"_s);
    // The keys go in as b, a, but QJsonObject keeps them sorted, which is why the body expected
    // below starts with "a".
    EXPECT_EQ(call(client.post<NamedThing>(u"thing"_s, QJsonObject{{u"b"_s, 2}, {u"a"_s, u"x"_s}}, {})).name, u"b"_s);
    // This overload takes no body at all, unlike EmptyRequestBody, which sends "{}". The third
    // request must therefore have neither a body nor a Content-Type.
    EXPECT_EQ(call(client.post<NamedThing>(u"thing"_s, CancelToken())).name, u"b"_s);

    const QByteArray userAgent = "PelorinMenuBar/" + QByteArray(build::version) + " (Linux)";
    ASSERT_EQ(server.requestCount(), 3);
    for (const ScriptedRequest& request : server.requests()) {
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("Authorization"), "Bearer secret-token");
        EXPECT_EQ(request.header("User-Agent"), userAgent);
        // Qt asks for compression itself and inflates the answer.
        EXPECT_TRUE(request.header("Accept-Encoding").contains("gzip"));
        // Neither route sends an ETag and the GET is made once, so there is nothing to ask
        // conditionally about.
        EXPECT_FALSE(request.hasHeader("If-None-Match"));
    }
    EXPECT_EQ(server.request(1).header("Content-Type"), "application/json");
    EXPECT_EQ(server.request(1).body, R"({"a":"x","b":2})");
    EXPECT_FALSE(server.request(2).hasHeader("Content-Type"));
    EXPECT_TRUE(server.request(2).body.isEmpty());
    EXPECT_EQ(ClientIdentity::userAgent().toUtf8(), userAgent);
    // A build without a version string reports itself as "dev"; any other version is passed
    // through, as the next line shows with 1.2.3.
    EXPECT_EQ(ClientIdentity::versionFor(QString()), u"dev"_s);
    EXPECT_EQ(ClientIdentity::versionFor(u"1.2.3"_s), u"1.2.3"_s);
}

TEST_F(APIClientTest, RequestBodiesAndIgnoredAnswers)
{
    // Two successes without usable JSON: a 202 with plain text and a 204 with no body. Both must
    // count as success when the caller ignores the answer.
    server.route("POST", "/api/v4/pelorin/work/w1/approve", ScriptedResponse::text("not json", 202));
    server.route("POST", "/api/v4/pelorin/runs/r1/cancel", ScriptedResponse::empty(204));

    call(client.post<IgnoredResponse>(u"work/w1/approve"_s, EmptyRequestBody{}, {}));
    call(client.post<IgnoredResponse>(u"runs/r1/cancel"_s, QMap<QString, QString>{{u"reason"_s, u"user"_s}}, {}));
    EXPECT_EQ(server.request(0).body, "{}");
    EXPECT_EQ(server.request(1).body, R"({"reason":"user"})");
    // A body that is not JSON is fine when the answer is ignored, not when it is read.
    EXPECT_EQ(apiErrorOf(client.post<NamedThing>(u"work/w1/approve"_s, EmptyRequestBody{}, {}))->kind(),
              PelorinAPIError::Kind::invalidResponse);
}

TEST_F(APIClientTest, ProjectsAndPortfolioAskWithTheirQueriesInOrder)
{
    server.route("GET", projectsPath, ScriptedResponse::json("[]"));
    server.route("GET", "/api/v4/pelorin/portfolio-kpis", ScriptedResponse::json("{}"));

    EXPECT_TRUE(call(client.projects({})).isEmpty());
    // Compared as one raw string, so the spelling of the values and the order of the parameters
    // are fixed too.
    EXPECT_EQ(server.request(0).rawQuery, "include_archived=false");
    // The portfolio body here is not a portfolio: the whole answer fails.
    EXPECT_EQ(failureOf<PelorinAPIError>(client.portfolio(u"30d"_s, 12, {}))->kind(),
              PelorinAPIError::Kind::invalidResponse);
    // The answer failed to decode, but the request had gone out by then, so its query can still be
    // checked: 30d and 12 in the order they were passed.
    EXPECT_EQ(server.request(1).rawQuery, "range=30d&trend_points=12");
}

TEST_F(APIClientTest, SecondGetIsConditionalAnd304DecodesTheStoredBody)
{
    server.route("GET", thingPath, ScriptedResponse::json(R"({"name":"first"})").withETag("v1"));
    EXPECT_EQ(call(client.get<NamedThing>(apiURL(u"thing"_s), {})).name, u"first"_s);
    // A snapshot of the cache after the first answer. Comparing it later shows that the second,
    // conditional GET left the stored entry as it was.
    const auto cacheAfterFirst = client.responseCache();

    EXPECT_EQ(call(client.get<NamedThing>(apiURL(u"thing"_s), {})).name, u"first"_s);
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_FALSE(server.request(0).hasHeader("If-None-Match"));
    // The tag was scripted as a bare v1 but travels in double quotes. The client stores it with
    // the quotes and sends it back unchanged.
    EXPECT_EQ(server.request(1).header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(client.responseCache(), cacheAfterFirst);
    EXPECT_EQ(client.responseCache().value(apiURL(u"thing"_s)).etag, u"\"v1\""_s);
}

TEST_F(APIClientTest, NotModifiedWithoutAnEntryIsAnEmptyCachedResponse)
{
    // A 304 to a request that carried no If-None-Match. With no stored body to decode, the client
    // has to report an error of its own kind rather than a decode failure.
    server.route("GET", thingPath, ScriptedResponse::notModified("\"v1\""));
    const auto error = apiErrorOf(client.get<NamedThing>(apiURL(u"thing"_s), {}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), PelorinAPIError::Kind::emptyCachedResponse);
    EXPECT_EQ(error->message(), u"Pelorin returned an empty cached response."_s);
}

TEST_F(APIClientTest, AnswerWithoutOrWithEmptyETagKeepsTheOlderEntry)
{
    // The sequence gives one answer per request, in order. Only the first has a usable tag; the
    // others have none or an empty one.
    server.routeSequence("GET", thingPath,
                         {ScriptedResponse::json(R"({"name":"one"})").withETag("v1"),
                          ScriptedResponse::json(R"({"name":"two"})"),
                          ScriptedResponse::json(R"({"name":"three"})").withHeader("ETag", ""),
                          ScriptedResponse::json(R"({"name":"four"})")});
    const QUrl url = apiURL(u"thing"_s);
    // The caller gets the fresh body every time, even when that body is not stored.
    EXPECT_EQ(call(client.get<NamedThing>(url, {})).name, u"one"_s);
    EXPECT_EQ(call(client.get<NamedThing>(url, {})).name, u"two"_s);
    EXPECT_EQ(call(client.get<NamedThing>(url, {})).name, u"three"_s);
    EXPECT_EQ(call(client.get<NamedThing>(url, {})).name, u"four"_s);
    // Qt drops an empty ETag header, so the entry of the first answer is what is still sent back.
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(server.request(i).header("If-None-Match"), "\"v1\"") << i;
    }
    // The entry still pairs v1 with the body that came with v1, although callers have since seen
    // "two", "three" and "four". Storing a newer body under the old tag would make a later 304 for
    // v1 decode the wrong content.
    EXPECT_EQ(client.responseCache().value(url).data, R"({"name":"one"})");
}

TEST_F(APIClientTest, CacheIsEmptiedWholeByTheSixtyFifthURLOnly)
{
    // Answers any path, with the path itself as name and tag, so a tag sent back later shows which
    // entry it came from.
    server.setFallback([](const ScriptedRequest& request) {
        return ScriptedResponse::json(R"({"name":")" + request.rawPath + "\"}").withETag(request.rawPath);
    });
    // Fills items/0 to items/62, which is 63 entries; items/63 below is then the 64th and still
    // fits.
    for (int i = 0; i < 63; ++i) {
        call(client.get<NamedThing>(apiURL(u"items/%1"_s.arg(i)), {}));
    }
    EXPECT_EQ(client.responseCache().size(), 63);
    call(client.get<NamedThing>(apiURL(u"items/63"_s), {}));
    EXPECT_EQ(client.responseCache().size(), 64);
    // Replacing one of the 64 never empties the cache.
    call(client.get<NamedThing>(apiURL(u"items/0"_s), {}));
    EXPECT_EQ(client.responseCache().size(), 64);
    EXPECT_EQ(server.lastRequest().header("If-None-Match"), "\"/api/v4/pelorin/items/0\"");

    // A query is part of the key: this is a 65th URL.
    call(client.get<NamedThing>(client.urlBuilder().apiURL(u"items/0"_s, {{u"page"_s, u"2"_s}}), {}));
    // The 65th URL clears the 64 old entries and is then stored itself, which leaves 1.
    EXPECT_EQ(client.responseCache().size(), 1);
    call(client.get<NamedThing>(apiURL(u"items/1"_s), {}));
    // items/1 was cached before the clearing, so a request without If-None-Match shows that its
    // entry is gone.
    EXPECT_FALSE(server.lastRequest().hasHeader("If-None-Match"));
}

TEST_F(APIClientTest, PostsNeverTouchTheCacheAndA304ToAPostIsAServerError)
{
    server.routeSequence("POST", thingPath,
                         {ScriptedResponse::json(R"({"name":"p"})").withETag("p1"), ScriptedResponse::empty(304)});
    EXPECT_EQ(call(client.post<NamedThing>(u"thing"_s, EmptyRequestBody{}, {})).name, u"p"_s);
    // The answer carried a tag, yet a POST stores nothing.
    EXPECT_TRUE(client.responseCache().isEmpty());

    const auto error = apiErrorOf(client.post<NamedThing>(u"thing"_s, EmptyRequestBody{}, {}));
    ASSERT_TRUE(error);
    // For a GET, a 304 without an entry is emptyCachedResponse. A POST does not take that path:
    // its 304 is treated like any other unsuccessful status and keeps its number.
    EXPECT_EQ(error->kind(), PelorinAPIError::Kind::server);
    EXPECT_EQ(error->status(), 304);
    EXPECT_EQ(error->message(), u"Pelorin returned HTTP 304."_s);
    EXPECT_FALSE(server.request(1).hasHeader("If-None-Match"));
}

TEST_F(APIClientTest, FailedAnswersMapByStatusAndErrorBody)
{
    using Kind = PelorinAPIError::Kind;
    struct Case
    {
        int status;
        QByteArray body;
        Kind kind;
        QString message;
    };
    const QString sessionMessage = u"Your Pelorin session is missing, expired, or invalid. Sign in again."_s;
    const QString forbiddenMessage = u"This account cannot read the requested Pelorin projects."_s;
    // The rows fix how the message is chosen. 401 and 403 use a fixed text whatever the body says.
    // Other failures take the first of message, detailed_error and id that is not blank once
    // trimmed, and fall back to the status: a message of two spaces with detailed_error " Timeout
    // in reader " gives "Timeout in reader". A field of the wrong type, such as message 5,
    // discards the envelope and also ends in the fallback. The 200 rows fail in decoding instead.
    const Case cases[] = {
        {401, R"({"message":"token revoked"})", Kind::notAuthenticated, sessionMessage},
        {401, "", Kind::notAuthenticated, sessionMessage},
        {403, R"({"message":"nope"})", Kind::forbidden, forbiddenMessage},
        {500, R"({"message":"  Database is down \n"})", Kind::server, u"Database is down"_s},
        {500, R"({"message":"  ","detailed_error":" Timeout in reader "})", Kind::server, u"Timeout in reader"_s},
        {500, R"({"message":null,"detailed_error":"","id":"req-42"})", Kind::server, u"req-42"_s},
        {500, R"({"message":" ","detailed_error":" ","id":" "})", Kind::server, u"Pelorin returned HTTP 500."_s},
        {500, R"({"message":5})", Kind::server, u"Pelorin returned HTTP 500."_s},
        {502, "<html><body>Bad gateway</body></html>", Kind::server, u"Pelorin returned HTTP 502."_s},
        {404, R"({"message":"No such project"})", Kind::server, u"No such project"_s},
        // Qt marks a 407 with a proxy error, but it is an answer like any other.
        {407, R"({"message":"Sign in to the gateway"})", Kind::server, u"Sign in to the gateway"_s},
        {400, R"(["not an envelope"])", Kind::server, u"Pelorin returned HTTP 400."_s},
        {200, R"({"title":"wrong shape"})", Kind::invalidResponse, u"Pelorin returned an invalid response."_s},
        {200, "not json", Kind::invalidResponse, u"Pelorin returned an invalid response."_s},
    };
    for (const Case& c : cases) {
        // Both methods get the case's answer, because the loop below expects GET and POST to map a
        // failure in the same way.
        server.route("GET", thingPath, ScriptedResponse::json(c.body, c.status));
        server.route("POST", thingPath, ScriptedResponse::json(c.body, c.status));
        for (const bool post : {false, true}) {
            const auto error = post ? apiErrorOf(client.post<NamedThing>(u"thing"_s, EmptyRequestBody{}, {}))
                                    : apiErrorOf(client.get<NamedThing>(apiURL(u"thing"_s), {}));
            ASSERT_TRUE(error) << c.status << " " << c.body.constData();
            EXPECT_EQ(error->kind(), c.kind) << c.status << " " << c.body.constData();
            EXPECT_EQ(error->message(), c.message) << c.status << " " << c.body.constData();
            // The status is compared just for the server kind, the one whose fallback message is
            // built from it.
            if (c.kind == Kind::server) {
                EXPECT_EQ(error->status(), c.status);
            }
        }
    }
}

TEST(APIErrorEnvelope, OnlyAnObjectOfTextsIsAnEnvelope)
{
    // Members that the envelope does not know are ignored, whatever their type; here "other" is a
    // number.
    EXPECT_EQ(APIErrorEnvelope::fromBody(R"({"message":"m","other":1})"),
              (APIErrorEnvelope{u"m"_s, std::nullopt, std::nullopt}));
    EXPECT_FALSE(APIErrorEnvelope::fromBody("<html>"));
    EXPECT_FALSE(APIErrorEnvelope::fromBody("[]"));
    // A known member of the wrong type rejects the whole envelope, unlike the unknown one above.
    EXPECT_FALSE(APIErrorEnvelope::fromBody(R"({"id":7})"));
    // An empty object is still an envelope, one with nothing to say. Its empty message is what
    // leads to the "returned HTTP" fallback.
    EXPECT_EQ(APIErrorEnvelope::fromBody("{}")->usefulMessage(), QString());
}

TEST_F(APIClientTest, TransferFailuresAreTransportErrorsNotAPIErrors)
{
    // The connection is closed without an answer, so there is no status to map and the error keeps
    // Qt's network code.
    server.route("GET", thingPath, ScriptedResponse::dropConnection());
    const auto dropped = failureOf<TransportError>(client.get<NamedThing>(apiURL(u"thing"_s), {}));
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->code(), QNetworkReply::RemoteHostClosedError);
    EXPECT_FALSE(dropped->message().isEmpty());

    // A port where nothing listens.
    QTcpServer probe;
    // Listening without a port number lets the system pick a free one. Once the probe is closed
    // nothing accepts there, and a connection to that port is refused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    // Needs a client of its own, since the fixture's is bound to the scripted server's address.
    PelorinAPIClient refused(APIClientConfiguration{u"http://127.0.0.1:%1"_s.arg(closedPort), u"t"_s}, time);
    const auto error = failureOf<TransportError>(refused.get<NamedThing>(u"thing"_s, {}, {}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QNetworkReply::ConnectionRefusedError);
    // Qt's own text, passed on.
    EXPECT_TRUE(error->message().contains(u"refused"_s, Qt::CaseInsensitive)) << error->message().toStdString();
}

TEST_F(APIClientTest, TwentySecondsWithoutProgressIsATimeOut)
{
    server.route("GET", thingPath, ScriptedResponse::json(R"({"name":"late"})"));
    // Keeps the answer back, so that nothing but the clock can end the call.
    server.hold("GET", thingPath);
    const auto outcome = startCall(client.get<NamedThing>(apiURL(u"thing"_s), {}));
    // Moving the clock makes sense only with the request on its way: from here on the call is in
    // flight and makes no progress.
    ASSERT_TRUE(server.waitForRequests(1));

    // Stops 1 ms short of the limit, then takes the last step: 19,999 + 1 = 20,000 ms. This
    // catches a limit that fires early as well as one that fires late.
    time.advance(19'999ms);
    EXPECT_FALSE(outcome->done);
    time.advance(1ms);
    try {
        finish(outcome);
        ADD_FAILURE() << "succeeded";
    } catch (const TransportError& error) {
        // The error must carry the time out code, so that a caller can tell it from a call that
        // was cancelled.
        EXPECT_EQ(error.code(), QNetworkReply::TimeoutError);
        EXPECT_TRUE(error.isTimeout());
    }
    // The time out must also drop the connection; ending the call on the client's side alone would
    // leave the server busy with it.
    EXPECT_TRUE(server.waitForAbandoned(1));
}

TEST_F(APIClientTest, ThirtySecondsInAllIsATimeOutEvenWithProgress)
{
    // The first answer is a redirect within the origin after 15 s: progress, so the 20 s run anew,
    // but the whole call still ends at 30 s.
    server.route("GET", thingPath, ScriptedResponse::redirect(307, "/api/v4/pelorin/moved"));
    server.route("GET", "/api/v4/pelorin/moved", ScriptedResponse::json(R"({"name":"late"})"));
    server.hold("GET", thingPath);
    server.hold("GET", "/api/v4/pelorin/moved");
    const auto outcome = startCall(client.get<NamedThing>(apiURL(u"thing"_s), {}));
    ASSERT_TRUE(server.waitForRequests(1));

    time.advance(15s);
    server.release("GET", thingPath);
    // The second request proves that the client has handled the redirect. Moving the clock before
    // that could let the 20 s limit run out first.
    ASSERT_TRUE(server.waitForRequests(2));
    // 15 s + 14.999 s = 29.999 s, and the next step makes it 30 s. The idle limit restarted at 15
    // s and would last until 35 s, so what ends the call here is the limit on the whole call.
    time.advance(14'999ms);
    EXPECT_FALSE(outcome->done);
    time.advance(1ms);
    EXPECT_THROW(finish(outcome), TransportError);
    EXPECT_TRUE(server.waitForAbandoned(1));
    // Both limits must be taken off the clock when the call ends; a timer left behind would fire
    // for a call that is over.
    EXPECT_EQ(time.pendingTimers(), 0);
}

TEST_F(APIClientTest, CancelledCallIsAbortedOnTheServerAndEndsWithCancelled)
{
    server.route("GET", thingPath, ScriptedResponse::json(R"({"name":"late"})"));
    server.hold("GET", thingPath);
    CancelSource source;
    const auto outcome = startCall(client.get<NamedThing>(apiURL(u"thing"_s), source.token()));
    ASSERT_TRUE(server.waitForRequests(1));

    source.cancel();
    // Cancelling has its own exception type and is not reported as a transport failure.
    EXPECT_THROW(finish(outcome), Cancelled);
    EXPECT_TRUE(server.waitForAbandoned(1));
    // A cancelled call must clear its timers just as one that timed out does.
    EXPECT_EQ(time.pendingTimers(), 0);
}

TEST_F(APIClientTest, ManyCallsAreInFlightAtOnce)
{
    server.route("GET", thingPath, ScriptedResponse::json(R"({"name":"same"})"));
    server.hold("GET", thingPath);
    QList<std::shared_ptr<CallOutcome<NamedThing>>> outcomes;
    for (int i = 0; i < 4; ++i) {
        outcomes.append(startCall(client.get<NamedThing>(apiURL(u"thing"_s), {})));
    }
    ASSERT_TRUE(server.waitForRequests(4));
    // All four requests sit at the server while none has been answered, which could not happen if
    // the client sent them one after another.
    EXPECT_EQ(server.heldCount(), 4);
    server.releaseAll();
    for (const auto& outcome : outcomes) {
        EXPECT_EQ(finish(outcome).name, u"same"_s);
    }
}

TEST_F(APIClientTest, DestroyingTheClientEndsItsCallsWithCancelled)
{
    // Held by pointer so that the test can destroy it in the middle of a call. It shares the
    // fixture's configuration and clock, so URLs built by the fixture's client fit it as well.
    auto doomed = std::make_unique<PelorinAPIClient>(client.configuration(), time);
    server.route("GET", thingPath, ScriptedResponse::json(R"({"name":"late"})"));
    server.hold("GET", thingPath);
    const auto outcome = startCall(doomed->get<NamedThing>(apiURL(u"thing"_s), {}));
    ASSERT_TRUE(server.waitForRequests(1));

    // The call is still waiting for its answer here. Its outcome outlives the client and must end
    // with Cancelled instead of staying open.
    doomed.reset();
    EXPECT_THROW(finish(outcome), Cancelled);
    EXPECT_TRUE(server.waitForAbandoned(1));
    // Lets whatever is still queued run inside this test, while the clock and the server it may
    // refer to exist.
    drainEvents();
}

TEST_F(APIClientTest, ADestroyedClientsCallsAllEndWithCancelledWhateverRunsFirstAfterIt)
{
    auto doomed = std::make_unique<PelorinAPIClient>(client.configuration(), time);
    server.route("GET", thingPath, ScriptedResponse::json(R"({"name":"late"})"));
    server.hold("GET", thingPath);
    QList<std::shared_ptr<CallOutcome<NamedThing>>> outcomes;
    // Six is also the number of connections Qt opens to one host by default over HTTP/1.1, so all
    // of them can reach the server together; further calls would wait in Qt's queue and
    // waitForRequests would not see them.
    for (int i = 0; i < 6; ++i) {
        outcomes.append(startCall(doomed->get<NamedThing>(apiURL(u"thing"_s), {})));
    }
    ASSERT_TRUE(server.waitForRequests(6));

    doomed.reset();
    // Pending deletions delivered before the queued aborts, as a busy event loop may order them:
    // the network manager must still be there when the aborts run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Each call has to end by itself; one left open would show up here.
    for (const auto& outcome : outcomes) {
        EXPECT_THROW(finish(outcome), Cancelled);
    }
    EXPECT_TRUE(server.waitForAbandoned(6));
    drainEvents();
}

TEST_F(APIClientTest, RedirectsAreFollowedOnlyWithinTheOrigin)
{
    // A second server on its own port. The differing port alone makes it another origin, even on
    // the same host.
    ScriptedServer elsewhere;
    // The target would answer properly, so a redirect that was followed by mistake would show as a
    // successful call and a recorded request.
    elsewhere.route("GET", "/steal", ScriptedResponse::json(R"({"name":"stolen"})"));
    server.route("GET", thingPath, ScriptedResponse::redirect(302, "/api/v4/pelorin/moved"));
    server.route("GET", "/api/v4/pelorin/moved", ScriptedResponse::json(R"({"name":"moved"})"));
    server.route("POST", thingPath,
                 ScriptedResponse::redirect(307, elsewhere.url(u"/steal"_s).toEncoded())
                     .withHeader("Content-Type", "application/json")
                     .withHeader("X-Ignored", "1"));
    server.route("GET", "/api/v4/pelorin/away",
                 ScriptedResponse::redirect(302, elsewhere.url(u"/steal"_s).toEncoded()));

    EXPECT_EQ(call(client.get<NamedThing>(apiURL(u"thing"_s), {})).name, u"moved"_s);
    // Within the origin the token goes along to the new address.
    EXPECT_EQ(server.request(1).header("Authorization"), "Bearer secret-token");

    const auto away = apiErrorOf(client.get<NamedThing>(apiURL(u"away"_s), {}));
    ASSERT_TRUE(away);
    // A redirect that is not followed becomes the final answer and is reported as a server error
    // with its own status.
    EXPECT_EQ(away->kind(), PelorinAPIError::Kind::server);
    EXPECT_EQ(away->status(), 302);
    const auto postAway = apiErrorOf(client.post<NamedThing>(u"thing"_s, EmptyRequestBody{}, {}));
    ASSERT_TRUE(postAway);
    EXPECT_EQ(postAway->status(), 307);
    // Neither the GET nor the POST reached the other origin, so neither the token nor the body
    // did.
    EXPECT_EQ(elsewhere.requestCount(), 0);
}

TEST_F(APIClientTest, ACookieTheServerSetsIsNeverSentBack)
{
    const QByteArray statusPath = "/api/v4/users/login/qr/status";
    // One cookie has a lifetime and the other, set by the sign-in route, lasts for the session.
    // Both have Path=/, so a client that kept them would send them with any later request to this
    // server.
    server.route("GET", thingPath,
                 ScriptedResponse::json(R"({"name":"a"})").withHeader("Set-Cookie", "sid=first; Path=/; Max-Age=3600"));
    server.route("POST", statusPath,
                 ScriptedResponse::json(R"({"status":"pending"})").withHeader("Set-Cookie", "sid=signin; Path=/"));
    const QString base = server.baseURL().toString();
    const DeviceAuthorizationChallenge challenge{u"dev-1"_s, u"poll-1"_s, server.url(u"/approve"_s), 1, 2000};

    auto signedIn = std::make_unique<PelorinAPIClient>(APIClientConfiguration{base, u"first-token"_s}, time);
    call(signedIn->get<NamedThing>(apiURL(u"thing"_s), {}));
    // The same client asks again: the simplest case in which a stored cookie would come back.
    call(signedIn->get<NamedThing>(apiURL(u"thing"_s), {}));
    // Signed out, then a new token: a new client.
    signedIn.reset();
    // Made after the first client is gone, so a cookie found here would have to come from state
    // shared between clients.
    PelorinAPIClient next(APIClientConfiguration{base, u"second-token"_s}, time);
    call(next.get<NamedThing>(apiURL(u"thing"_s), {}));
    // A browser sign-in client, then the signed-in one again after it.
    PelorinAPIClient signIn(APIClientConfiguration{base, QString()}, time);
    call(signIn.pollDeviceAuthorization(challenge, {}));
    call(signIn.pollDeviceAuthorization(challenge, {}));
    call(next.get<NamedThing>(apiURL(u"thing"_s), {}));

    // Two calls by the first client, one by the next, two polls and one more by the next make 6.
    // The exact count ensures that the loop below looks at all of them.
    ASSERT_EQ(server.requestCount(), 6);
    for (const ScriptedRequest& request : server.requests()) {
        EXPECT_FALSE(request.hasHeader("Cookie")) << request.index << " " << request.header("Cookie").constData();
    }
}

TEST_F(APIClientTest, IdsGoIntoPathsEncoded)
{
    server.route("GET", "/api/v4/pelorin/projects/a%2Fb%3Fc%23d/work", ScriptedResponse::json(R"({"name":"w"})"));
    // The id holds the three characters that would change the URL's structure: / would add a
    // segment, ? would start a query and # a fragment. Encoded, a/b?c#d becomes a%2Fb%3Fc%23d and
    // stays one segment.
    const QString path = u"projects/"_s + encodePathSegment(u"a/b?c#d"_s) + u"/work"_s;
    EXPECT_EQ(call(client.get<NamedThing>(path, {}, {})).name, u"w"_s);
    // This path is the decoded form, so the id reads as it was given; the route above matched the
    // encoded one.
    EXPECT_EQ(server.request(0).path, u"/api/v4/pelorin/projects/a/b?c#d/work"_s);
    // An empty query shows that the ? in the id did not split the URL.
    EXPECT_TRUE(server.request(0).rawQuery.isEmpty());
}

TEST(APIClient, CreationFailsWithTheURLBuildersError)
{
    try {
        // The base URL is checked in the constructor, so a bad one fails before any request can be
        // made. Plain HTTP is refused here because the host is not the local machine.
        PelorinAPIClient client(APIClientConfiguration{u"http://pelorin.example"_s, u"t"_s});
        ADD_FAILURE() << "created";
    } catch (const URLBuilderError& error) {
        EXPECT_EQ(error.kind(), URLBuilderError::Kind::insecureBaseURL);
        EXPECT_EQ(error.message(), u"Use HTTPS. HTTP is allowed only for localhost development."_s);
    }
    EXPECT_THROW(PelorinAPIClient(APIClientConfiguration{u"not a url"_s, u"t"_s}), URLBuilderError);
}

TEST(APIClient, RealtimeRequestUsesTheSocketSchemeAndCarriesTheHandshakeHeaders)
{
    struct Case
    {
        const char* base;
        const char* url;
    };
    // https turns into wss and http into ws, with the port kept. Scheme and host come out in lower
    // case, a prefix such as /team stays while its trailing slash goes, and a base that already
    // ends in /api/v4/pelorin does not get that part twice.
    const Case cases[] = {
        {"https://pelorin.example", "wss://pelorin.example/api/v4/realtime/websocket"},
        {"HTTPS://Pelorin.example:8443/team/", "wss://pelorin.example:8443/team/api/v4/realtime/websocket"},
        {"http://localhost:8080", "ws://localhost:8080/api/v4/realtime/websocket"},
        {"http://[::1]:3000/api/v4/pelorin", "ws://[::1]:3000/api/v4/realtime/websocket"},
    };
    for (const Case& c : cases) {
        const PelorinAPIClient client(APIClientConfiguration{QString::fromUtf8(c.base), u"tok"_s});
        const QNetworkRequest request = client.realtimeRequest();
        EXPECT_EQ(request.url().toString(QUrl::FullyEncoded).toStdString(), c.url);
        EXPECT_EQ(request.rawHeader("Authorization"), "Bearer tok");
        EXPECT_EQ(request.rawHeader("User-Agent"), ClientIdentity::userAgent().toUtf8());
        EXPECT_EQ(request.rawHeader("Sec-WebSocket-Protocol"), "pelorin.realtime.v1");
        // The handshake does not ask for JSON, so it leaves out the Accept header that the
        // ordinary requests carry.
        EXPECT_FALSE(request.hasRawHeader("Accept"));
    }
    EXPECT_EQ(PelorinAPIClient::realtimeSubprotocol(), u"pelorin.realtime.v1"_s);
}

TEST(PelorinAPIError, FixedMessages)
{
    using Kind = PelorinAPIError::Kind;
    EXPECT_EQ(PelorinAPIError(Kind::invalidResponse).message(), u"Pelorin returned an invalid response."_s);
    EXPECT_EQ(PelorinAPIError(Kind::unsafeApprovalURL).message(),
              u"Pelorin returned a sign-in link for a different deployment."_s);
    EXPECT_EQ(PelorinAPIError(Kind::unsafeAuthorizationResponse).message(),
              u"The sign-in request was redirected to a different deployment."_s);
    EXPECT_EQ(PelorinAPIError(Kind::missingAuthorizationToken).message(),
              u"Pelorin approved the sign-in but did not return a session."_s);
    // Without a message from the server, the text is built from the status.
    EXPECT_EQ(PelorinAPIError::server(418, QString()).message(), u"Pelorin returned HTTP 418."_s);
}

TEST_F(APIClientTest, RealtimeRequestOpensTheSocketWithTokenAndSubprotocol)
{
    // Has to be set before the socket opens, because the subprotocol is agreed during the
    // handshake.
    server.setSupportedSubprotocols({PelorinAPIClient::realtimeSubprotocol()});
    QWebSocket socket;
    socket.open(client.realtimeRequest());
    ASSERT_TRUE(server.waitForWebSockets(1));
    // The server having the handshake does not mean that the client has read its reply, so the
    // test waits for both ends before it asks for the agreed subprotocol.
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));

    EXPECT_EQ(socket.subprotocol(), u"pelorin.realtime.v1"_s);
    const ScriptedRequest handshake = server.webSocketRequest(0);
    EXPECT_EQ(handshake.rawPath, "/api/v4/realtime/websocket");
    EXPECT_EQ(handshake.header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(handshake.header("User-Agent"), ClientIdentity::userAgent().toUtf8());
    EXPECT_EQ(handshake.header("Sec-WebSocket-Protocol"), "pelorin.realtime.v1");
    EXPECT_FALSE(handshake.hasHeader("Accept"));
    socket.close();
    EXPECT_TRUE(server.waitForWebSocketDisconnected(0));
}

TEST_F(APIClientTest, BrokenCompressedAnswersFailAsTransfersAndLeaveTheCacheAlone)
{
    QByteArray badTrailer = gzip(R"({"name":"tampered"})");
    // A gzip stream ends with 8 bytes: a 4-byte CRC, then a 4-byte length. Counting 6 from the end
    // hits the third byte of the CRC, and XOR with a non-zero value is sure to change it. The
    // compressed data stays intact, so the damage shows only at the very end.
    badTrailer[badTrailer.size() - 6] = char(badTrailer[badTrailer.size() - 6] ^ 0x5a); // the CRC
    // The first case is 48 MiB of zeros, which compress to a small fraction of that. It is below
    // the 64 MiB that the client's own size message names.
    const QList<std::pair<const char*, QByteArray>> cases = {
        {"bomb", gzip(QByteArray(48 * 1024 * 1024, '\0'))},
        {"bad trailer", badTrailer},
    };
    for (const auto& [name, compressed] : cases) {
        SCOPED_TRACE(name);
        // Gives each case its own path, and with it its own cache entry; "bad trailer" becomes
        // bad-trailer.
        const QString path = QString::fromLatin1(name).replace(u' ', u'-');
        const QUrl url = apiURL(path);
        // A good answer fills the cache, the broken one arrives with a new tag, and the 304 then
        // shows which body is still stored.
        server.routeSequence("GET", url.path().toLatin1(),
                             {ScriptedResponse::json(R"({"name":"good"})").withETag("v1"),
                              gzipped(compressed).withETag("v2"), ScriptedResponse::notModified("\"v1\"")});
        EXPECT_EQ(call(client.get<NamedThing>(url, {})).name, u"good"_s);
        const auto failure = failureOf<TransportError>(client.get<NamedThing>(url, {}));
        ASSERT_TRUE(failure);
        // The headers with v2 arrived before the body failed. Taking over the tag at that point
        // would tie v2 to content that was never received whole.
        EXPECT_EQ(client.responseCache().value(url).etag, u"\"v1\""_s);
        // The 304 that follows still serves the good body, not what the broken answer held.
        EXPECT_EQ(call(client.get<NamedThing>(url, {})).name, u"good"_s);
    }
    // A sound compressed answer is inflated by Qt as usual.
    server.route("GET", thingPath, gzipped(gzip(R"({"name":"packed"})")));
    EXPECT_EQ(call(client.get<NamedThing>(apiURL(u"thing"_s), {})).name, u"packed"_s);
}

TEST_F(APIClientTest, AnAnswerLargerThanTheCapIsAbortedAsATransferFailure)
{
    // The two quotes make this a valid JSON string that is 2 bytes over the limit, so its size is
    // the only thing wrong with it.
    const QByteArray tooLarge = '"' + QByteArray(PelorinAPIClient::maximumBodySize, 'x') + '"';
    server.route("GET", thingPath, ScriptedResponse::json(tooLarge).withETag("big"));
    const auto failure = failureOf<TransportError>(client.get<NamedThing>(apiURL(u"thing"_s), {}));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), u"The answer from the server was larger than 64 MiB."_s);
    // The tag came with an answer that was cut off, so nothing may be stored under it.
    EXPECT_TRUE(client.responseCache().isEmpty());
}

TEST_F(APIClientTest, RedirectHopsAreBoundedAndARedirectedPostContinuesAsGet)
{
    // Redirects to itself and stays within the origin, so only the limit on hops can stop it.
    server.route("GET", "/api/v4/pelorin/loop", ScriptedResponse::redirect(302, "/api/v4/pelorin/loop"));
    const auto loop = failureOf<TransportError>(client.get<NamedThing>(apiURL(u"loop"_s), {}));
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->code(), QNetworkReply::TooManyRedirectsError);
    // The first request plus the allowed redirects reach the server; the hop after those is
    // refused before it is sent.
    EXPECT_EQ(server.requestCount(), PelorinAPIClient::maximumRedirects + 1);

    // A 303 tells the client to fetch the result with GET, so the body and the Content-Type that
    // described it must both be dropped on the way.
    server.route("POST", thingPath, ScriptedResponse::redirect(303, "/api/v4/pelorin/moved"));
    server.route("GET", "/api/v4/pelorin/moved", ScriptedResponse::json(R"({"name":"moved"})"));
    EXPECT_EQ(call(client.post<NamedThing>(u"thing"_s, EmptyRequestBody{}, {})).name, u"moved"_s);
    const ScriptedRequest followed = server.request(server.requestCount() - 1);
    EXPECT_EQ(followed.method, "GET");
    EXPECT_TRUE(followed.body.isEmpty());
    EXPECT_FALSE(followed.hasHeader("Content-Type"));
}

namespace {

// Notes the thread its decode ran on.
struct ThreadProbe
{
    // Stays null until decode has run, which lets the test tell "another thread" from "no thread
    // noted".
    QThread* thread = nullptr;
    bool operator==(const ThreadProbe&) const = default;
    static ThreadProbe decode(const JsonReader& json)
    {
        // The value is not used. Reading it makes a body whose name is missing or not a text fail,
        // so the probe can also test errors raised during decoding.
        json.required<QString>(u"name"_s);
        return ThreadProbe{QThread::currentThread()};
    }
};

// The name is inserted as raw JSON, so the caller supplies the quotes: "\"a\"" gives a text, while
// "7" gives a number. The size counts the padding alone; the whole body is a little longer.
QByteArray paddedBody(const QByteArray& name, qsizetype size)
{
    return "{\"name\":" + name + ",\"pad\":\"" + QByteArray(size, 'x') + "\"}";
}

} // namespace

TEST_F(APIClientTest, LargeAnswersAreDecodedOnAWorkerThread)
{
    // The padding by itself already exceeds the threshold, so the complete body surely does.
    const qsizetype large = PelorinAPIClient::backgroundDecodeBytes + 1;
    server.route("GET", thingPath, ScriptedResponse::json(paddedBody("\"a\"", 10)));
    server.route("GET", projectsPath, ScriptedResponse::json(paddedBody("\"b\"", large)));
    // A large body whose name is a number, so that decoding fails on the path for large answers.
    server.route("POST", thingPath, ScriptedResponse::json(paddedBody("7", large)));

    // A small body is decoded on the thread that made the call.
    EXPECT_EQ(call(client.get<ThreadProbe>(u"thing"_s, {}, {})).thread, QThread::currentThread());
    const ThreadProbe probe = call(client.get<ThreadProbe>(u"projects"_s, {}, {}));
    EXPECT_NE(probe.thread, QThread::currentThread());
    // Needed beside the check above, since a null pointer would differ from the current thread as
    // well.
    EXPECT_NE(probe.thread, nullptr);
    // A large body of the wrong shape is invalidResponse, as a small one is.
    const auto error = failureOf<PelorinAPIError>(client.post<ThreadProbe>(u"thing"_s, CancelToken()));
    // An error raised while decoding on the worker has to travel back to the waiting caller with
    // its type intact.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), PelorinAPIError::Kind::invalidResponse);
}
