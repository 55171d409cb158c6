/*
 * Runs the LiveReads calls against a scripted server and checks what goes over the wire and what
 * comes back as values or failures. The fixture supplies the server, a client and the time; a test
 * sets a route, runs the task to its end and looks at the recorded requests. Live traffic is
 * posted in chunks whose answers are merged, while the other reads are single GET requests.
 * Malformed answers, refusals and cancellation are expected to surface as typed failures.
 */
#include "live/LiveReads.h"

#include "core/Error.h"
#include "support/ServiceFixture.h"

#include <QJsonArray>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

const QByteArray batchPath = "/api/v4/pelorin/analytics/live/batch";

// The ids run from p0 upwards, so p1, for which the server reports an error, is present from a
// count of two.
QList<QString> projects(int count)
{
    QList<QString> ids;
    for (int i = 0; i < count; ++i) {
        ids.append(u"p"_s + QString::number(i));
    }
    return ids;
}

// Keeps the order in which the projects were sent. A body that is not the expected JSON gives an
// empty list, which then shows up as a failed comparison in the tests.
QStringList requestedIDs(const ScriptedRequest& request)
{
    QStringList ids;
    const QJsonArray items = QJsonDocument::fromJson(request.body).object().value(u"requests"_s).toArray();
    for (const auto& item : items) {
        ids.append(item.toObject().value(u"project_id"_s).toString());
    }
    return ids;
}

// Answers every requested project with an online count of `online`, and an error for "p1".
ScriptedResponse answerAll(const ScriptedRequest& request, int online)
{
    QJsonObject results;
    for (const auto& id : requestedIDs(request)) {
        // p1 gets a result here and an error below, so an error for a project does not rule out a
        // result for it in the same answer.
        results.insert(id, QJsonObject{{u"project_id"_s, id}, {u"generated_at"_s, 1}, {u"online_count"_s, online}});
    }
    QJsonObject body{{u"results"_s, results}};
    if (requestedIDs(request).contains(u"p1"_s)) {
        body.insert(u"errors"_s, QJsonObject{{u"p1"_s, u"unavailable"_s}});
    }
    return ScriptedResponse::json(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// The event has recorded_at but lacks occurred_at, so it shows whether a missing event time is
// refused or quietly replaced by the other time.
const QByteArray eventWithoutOccurredAt =
    R"({"has_more": true, "cursor": "c2", "events": [{"id": "e1", "project_id": "p", "kind": "signup", "recorded_at": 1}]})";

} // namespace

class LiveReadsTest : public ServiceFixture
{};

TEST_F(LiveReadsTest, LiveTrafficSendsChunksOfAtMost24OneAfterTheOther)
{
    int online = 0;
    // The count goes up with every request, so the online number in an answer tells which request
    // produced it.
    server.routeHandler("POST", batchPath,
                        [&online](const ScriptedRequest& request) { return answerAll(request, ++online); });
    const auto request = LiveTrafficRequest::board(QDateTime::fromMSecsSinceEpoch(time.nowMilliseconds(), Qt::UTC));
    struct Case
    {
        int projects;
        QList<int> chunkSizes;
    };
    // No projects means no request at all, 24 still fit into one, and 49 need 24 + 24 + 1.
    const QList<Case> cases{{0, {}}, {1, {1}}, {24, {24}}, {25, {24, 1}}, {49, {24, 24, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.projects);
        // The server keeps its requests across the cases, so each case looks only at those from
        // this index on.
        const int before = server.requestCount();
        const auto result = runTask(LiveReads::liveTraffic(&client, projects(c.projects), request, {}));

        QList<int> sizes;
        QStringList sent;
        for (int i = before; i < server.requestCount(); ++i) {
            const ScriptedRequest posted = server.request(i);
            sizes.append(int(requestedIDs(posted).size()));
            sent += requestedIDs(posted);
            EXPECT_EQ(posted.header("content-type"), "application/json");
            EXPECT_EQ(posted.header("authorization"), "Bearer secret-token");
            for (const auto& item : bodyOf(posted).value(u"requests"_s).toArray()) {
                // The request settings are repeated in full for each project of a chunk, not sent
                // once for the whole batch.
                EXPECT_EQ(item.toObject().value(u"request"_s).toObject(), request.toJson());
            }
        }
        EXPECT_EQ(sizes, c.chunkSizes);
        // Joined together, the chunks give the original list: nothing is lost, repeated or
        // reordered where one chunk ends and the next begins.
        EXPECT_EQ(sent, QStringList(projects(c.projects)));
        EXPECT_EQ(result.results.size(), c.projects);
        // The error for p1 needs at least two projects, and larger lists still have one error
        // because p1 is in the first chunk only.
        EXPECT_EQ(result.errors.size(), c.projects >= 2 ? 1 : 0);
    }
}

TEST_F(LiveReadsTest, LiveTrafficWaitsForEachChunkAndKeepsTheLaterAnswer)
{
    // Both chunks answer for p0: the second answer replaces the first.
    int online = 0;
    // Thirty projects make a chunk of p0 to p23 and one of p24 to p29. The second does not ask for
    // p0, so the handler adds an answer for it with the count 77.
    server.routeHandler("POST", batchPath, [&online](const ScriptedRequest& request) {
        ScriptedResponse response = answerAll(request, ++online);
        if (!requestedIDs(request).contains(u"p0"_s)) {
            QJsonObject body = QJsonDocument::fromJson(response.body).object();
            QJsonObject results = body.value(u"results"_s).toObject();
            results.insert(u"p0"_s,
                           QJsonObject{{u"project_id"_s, u"p0"_s}, {u"generated_at"_s, 2}, {u"online_count"_s, 77}});
            body.insert(u"results"_s, results);
            response.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        }
        return response;
    });
    // Held requests arrive but get no answer until released, which makes it visible whether a
    // second chunk is sent too early.
    server.hold("POST", batchPath);
    QList<bool> earlierAnsweredOnArrival;
    // Connected before the call begins so that the first arrival is counted too. For each arrival
    // it records whether all earlier requests had been answered; for the first one that is
    // trivially true.
    QObject::connect(&server, &ScriptedServer::requestReceived, &server, [&](int index) {
        bool answered = true;
        for (int i = 0; i < index; ++i) {
            answered = answered && server.request(i).answered;
        }
        earlierAnsweredOnArrival.append(answered);
    });

    auto task = LiveReads::liveTraffic(&client, projects(30), LiveTrafficRequest{}, {});
    ASSERT_TRUE(server.waitForRequests(1));
    // Answers the first chunk alone. The second request may arrive only after this, and sending
    // both at once would have put a false into the list.
    ASSERT_TRUE(server.releaseOne("POST", batchPath));
    ASSERT_TRUE(server.waitForRequests(2));
    server.releaseAll();
    const auto result = runTask(std::move(task));

    EXPECT_EQ(earlierAnsweredOnArrival, (QList<bool>{true, true}));
    EXPECT_EQ(result.results.size(), 30);
    EXPECT_EQ(result.results[u"p0"_s].onlineCount, 77);
    // p29 belongs to the second chunk and so carries the count 2, while the 77 for p0 shows that a
    // later answer wins over an earlier one.
    EXPECT_EQ(result.results[u"p29"_s].onlineCount, 2);
    EXPECT_EQ(result.errors, (QMap<QString, QString>{{u"p1"_s, u"unavailable"_s}}));
}

TEST_F(LiveReadsTest, AFailingChunkFailsTheWholeCall)
{
    // The first chunk succeeds and the second fails. Its result is not handed out as a partial
    // answer; the caller gets the failure with the status and the message from the body.
    server.routeSequence(
        "POST", batchPath,
        {ScriptedResponse::json(R"({"results": {}})"), ScriptedResponse::json(R"({"message": "busy"})", 503)});
    const auto failure =
        failureOf<PelorinAPIError>(LiveReads::liveTraffic(&client, projects(49), LiveTrafficRequest{}, {}));
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, PelorinAPIError::server(503, u"busy"_s));
    // The third chunk is never sent.
    EXPECT_EQ(server.requestCount(), 2);

    // The result for p0 holds nothing but its id. The status is a success, yet the call fails as
    // an invalid response rather than filling in the missing values.
    server.route("POST", batchPath, ScriptedResponse::json(R"({"results": {"p0": {"project_id": "p0"}}})"));
    const auto invalid =
        failureOf<PelorinAPIError>(LiveReads::liveTraffic(&client, projects(1), LiveTrafficRequest{}, {}));
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->kind(), PelorinAPIError::Kind::invalidResponse);
}

TEST_F(LiveReadsTest, PortfolioTodayAsksForTheZone)
{
    server.route("GET", apiPath("portfolio/today"), ScriptedResponse::json(R"({"time_zone": "Europe/Berlin",
        "day_start": 1, "as_of": 2, "bucket_millis": 3600000, "metrics": [{"metric_key": "signups",
        "projects": [{"project_id": "p", "available": true, "value": 3, "cumulative": [1, 3]}],
        "total": {"available": true, "value": 3, "cumulative": [1, 3]}}]})"));
    const auto today = runTask(LiveReads::portfolioToday(&client, u"Europe/Berlin"_s, {}));
    EXPECT_EQ(today.metrics[0].total->value, 3);
    EXPECT_EQ(server.lastRequest().query, (QList<std::pair<QString, QString>>{{u"tz"_s, u"Europe/Berlin"_s}}));

    // A series without "cumulative" fails the whole answer.
    server.route("GET", apiPath("portfolio/today"), ScriptedResponse::json(R"({"time_zone": "UTC",
        "day_start": 1, "as_of": 2, "bucket_millis": 3600000, "metrics": [{"metric_key": "signups",
        "projects": [{"project_id": "p", "available": true, "value": 3}]}]})"));
    const auto failure = failureOf<PelorinAPIError>(LiveReads::portfolioToday(&client, u"UTC"_s, {}));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), PelorinAPIError::Kind::invalidResponse);
}

TEST_F(LiveReadsTest, SystemTimeZoneIsTheZoneDatabaseID)
{
    const QByteArray saved = qgetenv("TZ");
    // An unset variable and an empty one both read as an empty array, so this flag is needed to
    // put back the right state.
    const bool had = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "America/Sao_Paulo");
    const QString id = LiveReads::systemTimeZoneID();
    // The variable belongs to the whole process, so it is restored before the check and later
    // tests see the zone they started with.
    if (had) {
        qputenv("TZ", saved);
    } else {
        qunsetenv("TZ");
    }
    EXPECT_EQ(id, u"America/Sao_Paulo"_s);
}

TEST_F(LiveReadsTest, ActivitySendsLimitThenACursorOnlyWhenItHasText)
{
    server.route("GET", apiPath("portfolio/activity"), ScriptedResponse::json(R"({"has_more": false, "events": [
        {"id": "e1", "project_id": "p", "kind": "payment", "occurred_at": 5, "recorded_at": 6}]})"));
    using Query = QList<std::pair<QString, QString>>;
    struct Case
    {
        // No cursor and an empty one both ask for the first page, so neither may send an "after"
        // parameter.
        std::optional<QString> after;
        Query query;
    };
    // Queries are compared as ordered lists, so the limit has to come first. The last case must
    // stay last, because the raw query checked after the loop is the one it sent.
    const QList<Case> cases{
        {std::nullopt, {{u"limit"_s, u"100"_s}}},
        {QString(), {{u"limit"_s, u"100"_s}}},
        {u"c1+a&b=c"_s, {{u"limit"_s, u"100"_s}, {u"after"_s, u"c1+a&b=c"_s}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after.value_or(u"<none>"_s).toStdString());
        const auto page = runTask(LiveReads::activity(&client, c.after, 100, {}));
        EXPECT_EQ(page.events.size(), 1);
        EXPECT_EQ(server.lastRequest().query, c.query);
    }
    // The cursor is encoded in full, so "+", "&" and "=" reach the service as they are.
    EXPECT_EQ(server.lastRequest().rawQuery, "limit=100&after=c1%2Ba%26b%3Dc");

    server.route("GET", apiPath("portfolio/activity"), ScriptedResponse::json(eventWithoutOccurredAt));
    // One unusable event fails the whole page, including its cursor, so the caller cannot move
    // past an event it never received.
    const auto failure = failureOf<PelorinAPIError>(LiveReads::activity(&client, u"c1"_s, 100, {}));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), PelorinAPIError::Kind::invalidResponse);

    // A 401 has its own kind and is not reported as a general server error.
    server.route("GET", apiPath("portfolio/activity"), ScriptedResponse::json(R"({"message": "sign in"})", 401));
    const auto refused = failureOf<PelorinAPIError>(LiveReads::activity(&client, std::nullopt, 100, {}));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), PelorinAPIError::Kind::notAuthenticated);
}

TEST_F(LiveReadsTest, NotesKeepTheThreeTypesWithATitle)
{
    server.route("GET", apiPath("portfolio/nimbra/notes"), ScriptedResponse::json(R"({"notes": [
        {"id": "1", "project_id": "p", "type": "opportunity", "title": "A", "anchored_at": 1},
        {"id": "2", "project_id": "p", "type": "RISK", "title": "B", "anchored_at": 2},
        {"id": "3", "project_id": "p", "type": "risk", "title": "C", "anchored_at": 3},
        {"id": "4", "project_id": "p", "type": "worked", "title": "", "anchored_at": 4}]})"));
    // Notes 1 and 3 remain. Note 2 is dropped because the type is matched with its case, so "RISK"
    // is not "risk", and note 4 because its title is empty.
    const auto notes = runTask(LiveReads::nimbraNotes(&client, {}));
    QStringList ids;
    for (const auto& note : notes) {
        ids.append(note.id);
    }
    EXPECT_EQ(ids, (QStringList{u"1"_s, u"3"_s}));
    EXPECT_TRUE(server.lastRequest().rawQuery.isEmpty());

    server.route("GET", apiPath("portfolio/nimbra/notes"), ScriptedResponse::json(R"({"notes": [
        {"id": "1", "project_id": "p", "type": "insight", "title": "A", "anchored_at": 1}]})"));
    // A type outside the accepted ones is left out without an error, so an answer with nothing
    // else gives an empty list.
    EXPECT_TRUE(runTask(LiveReads::nimbraNotes(&client, {})).isEmpty());
}

TEST_F(LiveReadsTest, AClientThatGoesAwayEndsTheCallAsCancelled)
{
    // A client of its own, because the test destroys it in the middle of a call and the one in the
    // fixture has to live on.
    auto owned = std::make_unique<PelorinAPIClient>(APIClientConfiguration{server.baseURL().toString(), u"t"_s}, time);
    server.hold("GET", apiPath("portfolio/activity"));
    auto task = LiveReads::activity(owned.get(), std::nullopt, 10, {});
    // Waits until the request has reached the server. The client is then destroyed during an open
    // request and not before anything was sent.
    ASSERT_TRUE(server.waitForRequests(1));
    owned.reset();
    EXPECT_TRUE(failureOf<Cancelled>(std::move(task)));

    // A null client ends the same way as one that went away during the call, so callers handle
    // both alike.
    EXPECT_TRUE(failureOf<Cancelled>(LiveReads::nimbraNotes(nullptr, {})));
    CancelSource cancelled;
    cancelled.cancel();
    EXPECT_TRUE(failureOf<Cancelled>(LiveReads::nimbraNotes(&client, cancelled.token())));
    // The one request is the held one. Neither the null client nor the token that was already
    // cancelled led to any traffic.
    EXPECT_EQ(server.requestCount(), 1);
}
