/*
 * Runs device sign-in against a scripted local server: starting it, polling for the decision, and
 * waiting until there is one. Starting yields a challenge, whose ID and poll token every poll
 * sends back until the service approves, expires or consumes it. Tests script the answers first,
 * make the call, and then inspect what the server received. Time is virtual, so nothing waits for
 * real seconds, but a test must advance the clock itself for a waiting call to go on.
 */
#include "ClientTestSupport.h"
#include "client/ClientIdentity.h"
#include "support/ScriptedServer.h"
#include "support/VirtualTime.h"

#include <QJsonDocument>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

const QByteArray startPath = "/api/v4/users/login/qr/start";
const QByteArray statusPath = "/api/v4/users/login/qr/status";

class SignInTest : public ::testing::Test
{
protected:
    // The sign-in client carries no token.
    SignInTest() : client(APIClientConfiguration{server.baseURL().toString(), QString()}, time) {}

    // The URL is pasted in without escaping, so it must not contain quotes or backslashes. The
    // additional key "extra" shows that unknown fields do not stop a challenge from being read.
    QByteArray challengeBody(const QByteArray& approveURL) const
    {
        return R"({"device_id":"abc123def456gh","poll_token":"pt-1","approve_url":")" + approveURL +
               R"(","expires_at":1700000600000,"poll_interval_ms":2000,"extra":true})";
    }

    // Built from the running server because its port is part of the origin that the client
    // compares.
    QByteArray ownApprovalURL() const { return server.url(u"/approve?d=abc"_s).toEncoded(); }

    // A fixed challenge for polling, so that these tests need no start request. The tests that
    // wait replace its expiry; a single poll is sent with it as it stands.
    DeviceAuthorizationChallenge challenge() const
    {
        return DeviceAuthorizationChallenge{u"dev-1"_s, u"poll-1"_s, server.url(u"/approve"_s), 1, 2000};
    }

    std::optional<PelorinAPIError> startFailure()
    {
        return failureOf<PelorinAPIError>(client.startDeviceAuthorization({}));
    }

    std::optional<PelorinAPIError> pollFailure()
    {
        return failureOf<PelorinAPIError>(client.pollDeviceAuthorization(challenge(), {}));
    }

    // The order matters: the client is built from the time and from the server's address, so both
    // must be declared before it. They are also destroyed after it.
    VirtualTime time;
    ScriptedServer server;
    PelorinAPIClient client;
};

} // namespace

TEST_F(SignInTest, StartSendsAnEmptyObjectWithoutATokenAndGivesTheChallenge)
{
    server.route("POST", startPath, ScriptedResponse::json(challengeBody(ownApprovalURL())));

    const DeviceAuthorizationChallenge challenge = call(client.startDeviceAuthorization({}));
    EXPECT_EQ(challenge.deviceID, u"abc123def456gh"_s);
    EXPECT_EQ(challenge.pollToken, u"pt-1"_s);
    EXPECT_EQ(challenge.approvalURL, server.url(u"/approve?d=abc"_s));
    EXPECT_EQ(challenge.expiresAt, 1700000600000);
    EXPECT_EQ(challenge.pollIntervalMilliseconds, 2000);
    // Fourteen characters split into groups of 6, 6 and 2.
    EXPECT_EQ(challenge.displayCode(), u"ABC123 DEF456 GH"_s);

    const ScriptedRequest request = server.request(0);
    EXPECT_EQ(request.body, "{}");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), ClientIdentity::userAgent().toUtf8());
    EXPECT_FALSE(request.hasHeader("Authorization"));
    // The answer contains a poll token, so it must not stay behind in the response cache.
    EXPECT_TRUE(client.responseCache().isEmpty());
}

// A 307 or 308 redirect repeats the POST with its body, so the origin has to be compared before
// the request goes out again. The other server would give a valid challenge; if the redirect were
// followed, the call would succeed and the test would fail.
TEST_F(SignInTest, StartRefusesARedirectToAnotherOriginBeforeResending)
{
    ScriptedServer elsewhere;
    elsewhere.route("POST", startPath, ScriptedResponse::json(challengeBody(ownApprovalURL())));
    server.route("POST", startPath,
                 ScriptedResponse::redirect(307, elsewhere.url(QString::fromLatin1(startPath)).toEncoded()));

    const auto error = startFailure();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), PelorinAPIError::Kind::unsafeAuthorizationResponse);
    EXPECT_EQ(error->message(), u"The sign-in request was redirected to a different deployment."_s);
    EXPECT_EQ(elsewhere.requestCount(), 0);

    // Within the origin a redirect is followed.
    server.route("POST", startPath, ScriptedResponse::redirect(308, "/api/v4/users/login/qr/start2"));
    server.route("POST", "/api/v4/users/login/qr/start2", ScriptedResponse::json(challengeBody(ownApprovalURL())));
    EXPECT_EQ(call(client.startDeviceAuthorization({})).pollToken, u"pt-1"_s);
    // The last request is the one sent to the redirect target, and it must still carry the body of
    // the first.
    EXPECT_EQ(server.lastRequest().body, "{}");
    EXPECT_FALSE(server.lastRequest().hasHeader("Authorization"));
}

TEST_F(SignInTest, StartChecksTheApprovalPageOriginAndTheBody)
{
    using Kind = PelorinAPIError::Kind;
    // The port next to the server's own. From 65535, the highest there is, it goes to 1, since
    // adding one would give an invalid port.
    const QByteArray otherPort =
        "http://127.0.0.1:" + QByteArray::number(server.port() == 65535 ? 1 : server.port() + 1) + "/approve";
    struct Case
    {
        QByteArray body;
        int status;
        std::optional<Kind> error;
    };
    // The order of the checks shows here. A URL that cannot be parsed and bodies with a missing or
    // mistyped field give invalidResponse, even where the address would also fail the origin
    // check, so reading the body comes first. Status codes such as 401 decide before the body is
    // looked at as a challenge.
    const Case cases[] = {
        {challengeBody(ownApprovalURL()), 200, std::nullopt},
        {challengeBody(otherPort), 200, Kind::unsafeApprovalURL},
        {challengeBody("https://127.0.0.1:" + QByteArray::number(server.port()) + "/approve"), 200,
         Kind::unsafeApprovalURL},
        {challengeBody("http://localhost:" + QByteArray::number(server.port()) + "/approve"), 200,
         Kind::unsafeApprovalURL},
        {challengeBody("/approve"), 200, Kind::unsafeApprovalURL},
        {challengeBody("http://exa mple/approve"), 200, Kind::invalidResponse},
        {R"({"device_id":"d","poll_token":"p","approve_url":"http://127.0.0.1/","expires_at":1})", 200,
         Kind::invalidResponse},
        {R"({"device_id":"d","poll_token":"p","approve_url":"http://127.0.0.1/","expires_at":"1","poll_interval_ms":2})",
         200, Kind::invalidResponse},
        {R"({"message":"Sign-in is switched off"})", 503, Kind::server},
        {"{}", 401, Kind::notAuthenticated},
    };
    for (const Case& c : cases) {
        server.route("POST", startPath, ScriptedResponse::json(c.body, c.status));
        if (!c.error) {
            EXPECT_NO_THROW(call(client.startDeviceAuthorization({}))) << c.body.constData();
            continue;
        }
        const auto error = startFailure();
        ASSERT_TRUE(error) << c.body.constData();
        EXPECT_EQ(error->kind(), *c.error) << c.body.constData();
    }
    // The service's own message is shown to the user, trimmed of the spaces around it.
    server.route("POST", startPath, ScriptedResponse::json(R"({"message":" Sign-in is switched off "})", 503));
    EXPECT_EQ(startFailure()->message(), u"Sign-in is switched off"_s);
}

// The session token is taken from a response header and trimmed. The "token" in the body of the
// pending answer must be ignored.
TEST_F(SignInTest, PollSendsTheChallengeAndReadsTheFourOutcomes)
{
    server.routeSequence("POST", statusPath,
                         {ScriptedResponse::json(R"({"status":"pending","token":"not-this"})"),
                          ScriptedResponse::json(R"({"status":"approved"})").withHeader("token", "  sess-123 \t"),
                          ScriptedResponse::json(R"({"status":"expired"})"),
                          ScriptedResponse::json(R"({"status":"consumed"})")});

    // Listed in the same order as the scripted answers, since each poll uses up one of them.
    const DeviceAuthorizationPollResult expected[] = {
        DeviceAuthorizationPending{},
        DeviceAuthorizationApproved{u"sess-123"_s},
        DeviceAuthorizationExpired{},
        DeviceAuthorizationConsumed{},
    };
    for (const DeviceAuthorizationPollResult& outcome : expected) {
        EXPECT_EQ(call(client.pollDeviceAuthorization(challenge(), {})), outcome);
    }

    ASSERT_EQ(server.requestCount(), 4);
    const ScriptedRequest request = server.request(0);
    EXPECT_EQ(request.path, QString::fromLatin1(statusPath));
    // Compared as parsed objects, so the order of the keys in the sent text does not matter.
    EXPECT_EQ(QJsonDocument::fromJson(request.body).object(),
              (QJsonObject{{u"device_id"_s, u"dev-1"_s}, {u"poll_token"_s, u"poll-1"_s}}));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_FALSE(request.hasHeader("Authorization"));
}

// The status must match exactly, in letter case and spacing: "Approved" fails even with a usable
// token. A header of blanks is as good as none. For 401 and 403 the status code alone sets the
// kind of error.
TEST_F(SignInTest, PollFailures)
{
    using Kind = PelorinAPIError::Kind;
    struct Case
    {
        ScriptedResponse response;
        Kind kind;
    };
    const Case cases[] = {
        {ScriptedResponse::json(R"({"status":"approved"})"), Kind::missingAuthorizationToken},
        {ScriptedResponse::json(R"({"status":"approved"})").withHeader("Token", "   "),
         Kind::missingAuthorizationToken},
        {ScriptedResponse::json(R"({"status":"Approved"})").withHeader("Token", "t"), Kind::invalidResponse},
        {ScriptedResponse::json(R"({"status":"PENDING"})"), Kind::invalidResponse},
        {ScriptedResponse::json(R"({"status":" pending"})"), Kind::invalidResponse},
        {ScriptedResponse::json(R"({"status":"denied"})"), Kind::invalidResponse},
        {ScriptedResponse::json(R"({"state":"pending"})"), Kind::invalidResponse},
        {ScriptedResponse::json(R"({"message":"expired session"})", 401), Kind::notAuthenticated},
        {ScriptedResponse::json("{}", 403), Kind::forbidden},
    };
    for (const Case& c : cases) {
        server.route("POST", statusPath, c.response);
        const auto error = pollFailure();
        ASSERT_TRUE(error) << c.response.body.constData();
        EXPECT_EQ(error->kind(), c.kind) << c.response.body.constData();
    }
    EXPECT_EQ(PelorinAPIError(Kind::missingAuthorizationToken).message(),
              u"Pelorin approved the sign-in but did not return a session."_s);
}

// The held answer keeps the poll in flight. Waiting for the request first makes sure that the
// cancel meets a call already under way, and the last check shows that the connection was given up
// and not just ignored.
TEST_F(SignInTest, CancelledPollIsAbortedAndEndsWithCancelled)
{
    server.route("POST", statusPath, ScriptedResponse::json(R"({"status":"pending"})"));
    server.hold("POST", statusPath);
    CancelSource source;
    const auto outcome = startCall(client.pollDeviceAuthorization(challenge(), source.token()));
    ASSERT_TRUE(server.waitForRequests(1));
    source.cancel();
    EXPECT_THROW(finish(outcome), Cancelled);
    EXPECT_TRUE(server.waitForAbandoned(1));
}

TEST_F(SignInTest, WaitingPollsOneGapApartUntilTheServiceDecides)
{
    // The gaps and the expiry run on a time of their own, apart from the client's time-outs.
    VirtualTime gaps;
    const auto pending = [] { return ScriptedResponse::json(R"({"status":"pending"})"); };
    struct Case
    {
        const char* name;
        QList<ScriptedResponse> answers;
        // Milliseconds from the current virtual time, which moves on from case to case, so a fixed
        // expiry would not do.
        qint64 expiresIn;
        DeviceAuthorizationPollResult decision;
        // How many polls must reach the server. Zero means that the wait ends before anything is
        // sent.
        int polls;
    };
    // The last case shows when the expiry is checked. With 1000 ms left one gap still starts, and
    // the poll goes out just as the time is reached. Its pending answer would call for another
    // gap, but nothing is left, so the wait ends as expired after one poll.
    const QList<Case> cases = {
        {"approved after a pending answer",
         {pending(), ScriptedResponse::json(R"({"status":"approved"})").withHeader("Token", "sess-1")},
         600'000,
         DeviceAuthorizationApproved{u"sess-1"_s},
         2},
        {"expired by the service",
         {ScriptedResponse::json(R"({"status":"expired"})")},
         600'000,
         DeviceAuthorizationExpired{},
         1},
        {"consumed", {ScriptedResponse::json(R"({"status":"consumed"})")}, 600'000, DeviceAuthorizationConsumed{}, 1},
        {"past its expiry at once", {}, 0, DeviceAuthorizationExpired{}, 0},
        {"its expiry reached between polls", {pending()}, 1000, DeviceAuthorizationExpired{}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = server.requestCount();
        if (!c.answers.isEmpty()) {
            server.routeSequence("POST", statusPath, c.answers);
        }
        // An interval under a second is polled a second apart.
        DeviceAuthorizationChallenge asked = challenge();
        asked.pollIntervalMilliseconds = 200;
        asked.expiresAt = gaps.nowMilliseconds() + c.expiresIn;

        const auto outcome = startCall(client.waitForDeviceAuthorization(asked, gaps, gaps, {}));
        // A gap comes before every poll, the first included. The timer must be set before time is
        // advanced, or the step would pass unnoticed and the call would wait on. The request count
        // is checked before the step to show that no poll went out early.
        for (int poll = 1; poll <= c.polls; ++poll) {
            ASSERT_TRUE(waitUntil([&] { return gaps.nextDue() != -1; }));
            EXPECT_EQ(gaps.nextDue() - gaps.nowMilliseconds(), 1000);
            EXPECT_EQ(server.requestCount(), before + poll - 1);
            gaps.advance(std::chrono::seconds(1));
            ASSERT_TRUE(server.waitForRequests(before + poll));
        }
        EXPECT_EQ(finish(outcome), c.decision);
        EXPECT_EQ(server.requestCount(), before + c.polls);
    }

    // A failed poll ends the wait: it is not tried again.
    const int before = server.requestCount();
    server.route("POST", statusPath, ScriptedResponse::json("{}", 401));
    DeviceAuthorizationChallenge asked = challenge();
    asked.expiresAt = gaps.nowMilliseconds() + 600'000;
    const auto outcome = startCall(client.waitForDeviceAuthorization(asked, gaps, gaps, {}));
    ASSERT_TRUE(waitUntil([&] { return gaps.nextDue() != -1; }));
    // This challenge keeps its interval of 2000 ms, so two seconds are needed to reach the first
    // poll.
    gaps.advance(std::chrono::seconds(2));
    EXPECT_THROW(finish(outcome), PelorinAPIError);
    // Time enough for five more polls. After pending events have run, the count must still have
    // grown by just one.
    gaps.advance(std::chrono::seconds(10));
    drainEvents();
    EXPECT_EQ(server.requestCount(), before + 1);
}

// The code is the device ID in capitals, with a space after every six characters, and an empty ID
// gives an empty code. Characters are counted as a reader sees them: the accented "e" is two code
// points and the flag four UTF-16 units, yet each counts once. Cutting by QChar would break the
// groups in the wrong place.
TEST(DeviceAuthorizationChallenge, DisplayCodeGroupsSixUserPerceivedCharacters)
{
    struct Case
    {
        QString deviceID;
        QString code;
    };
    const Case cases[] = {
        {QString(), QString()},
        {u"abc123"_s, u"ABC123"_s},
        {u"abc123d"_s, u"ABC123 D"_s},
        {u"abcdefghijklmn"_s, u"ABCDEF GHIJKL MN"_s},
        // "e" with a combining accent and a flag are one character each.
        {u"e\u0301abcde\U0001F1E9\U0001F1EAx"_s, u"E\u0301ABCDE \U0001F1E9\U0001F1EAX"_s},
    };
    for (const Case& c : cases) {
        DeviceAuthorizationChallenge challenge;
        challenge.deviceID = c.deviceID;
        EXPECT_EQ(challenge.displayCode(), c.code) << c.deviceID.toStdString();
    }
}
