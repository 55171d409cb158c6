/*
 * Runs WorkReads::activeWork and WorkReads::act against a scripted HTTP server and checks both the
 * requests that arrive and the results. Each test scripts the answers first, runs the calls
 * through runTask or failureOf, and then inspects the server's last request. IDs come from data,
 * so much of the checking is about how they are escaped in the path or refused before anything is
 * sent.
 */
#include "live/WorkReads.h"

#include "client/PathSegment.h"
#include "support/ServiceFixture.h"

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

// The two IDs are what the tests here vary, since both end up in the path of an action; the title
// is filler.
WorkItem item(const QString& projectID, const QString& id)
{
    WorkItem work;
    work.id = id;
    work.projectID = projectID;
    work.title = u"Publish the draft"_s;
    return work;
}

} // namespace

class WorkReadsTest : public ServiceFixture
{};

TEST_F(WorkReadsTest, ActiveWorkAsksForTheActiveViewThenTheLimit)
{
    // w2 is sent before w1 to show that the server's order is kept. w1 has no available_actions,
    // which must read as nullopt and not as an empty list.
    server.route("GET", apiPath("projects/p1/action-queue/page"), ScriptedResponse::json(R"({"items": [
        {"id": "w2", "project_id": "p1", "title": "B", "available_actions": ["approve"]},
        {"id": "w1", "project_id": "p1", "title": "A"}]})"));
    const auto items = runTask(WorkReads::activeWork(&client, u"p1"_s, 50, {}));
    // Fatal, because the next lines index into the list.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].id, u"w2"_s);
    EXPECT_EQ(items[1].availableActions, std::nullopt);
    EXPECT_EQ(server.lastRequest().rawQuery, "view=active&limit=50");
}

TEST_F(WorkReadsTest, IdsStayInsideTheirPathSegment)
{
    // Answers whatever path arrives, so wrong escaping shows as a mismatch in rawPath and not as
    // an unrouted request.
    server.setFallback([](const ScriptedRequest&) { return ScriptedResponse::json(R"({"items": []})"); });
    struct Case
    {
        QString projectID;
        QByteArray rawPath;
    };
    // Letters, digits and - . _ ~ pass unchanged. The percent sign is escaped as well, so "c%d"
    // becomes "c%25d" and cannot be taken for an escape.
    const QList<Case> cases{
        {u"proj_1-a.b~c"_s, "/api/v4/pelorin/projects/proj_1-a.b~c/action-queue/page"},
        {u"../../users/me"_s, "/api/v4/pelorin/projects/..%2F..%2Fusers%2Fme/action-queue/page"},
        {u"a?b#c%d"_s, "/api/v4/pelorin/projects/a%3Fb%23c%25d/action-queue/page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.projectID.toStdString());
        runTask(WorkReads::activeWork(&client, c.projectID, 50, {}));
        EXPECT_EQ(server.lastRequest().rawPath, c.rawPath);
        EXPECT_EQ(server.lastRequest().rawQuery, "view=active&limit=50");
    }

    const int sent = server.requestCount();
    // Percent-encoding leaves dots alone, so "." and ".." would still act as path steps, and an
    // empty ID would leave an empty segment. These are refused with an error, not escaped.
    for (const QString& id : {u".."_s, u"."_s, QString()}) {
        EXPECT_TRUE(failureOf<PathSegmentError>(WorkReads::activeWork(&client, id, 50, {})));
        EXPECT_TRUE(failureOf<PathSegmentError>(WorkReads::act(&client, WorkAction::approve, item(u"p1"_s, id), {})));
        EXPECT_TRUE(failureOf<PathSegmentError>(WorkReads::act(&client, WorkAction::reject, item(id, u"w1"_s), {})));
    }
    // An unchanged count proves that the refusal came before any request went out.
    EXPECT_EQ(server.requestCount(), sent);
}

TEST_F(WorkReadsTest, ApproveAndRejectPostAnEmptyObject)
{
    // The three approve calls below use up these answers in order. The first two must succeed,
    // which shows that a successful answer needs neither a body nor valid JSON.
    server.routeSequence("POST", apiPath("projects/p%2F1/action-queue/w%3F1/approve"),
                         {ScriptedResponse::empty(204), ScriptedResponse::text("not json at all"),
                          ScriptedResponse::json(R"({"message": "Already decided"})", 409)});
    server.route("POST", apiPath("projects/p%2F1/action-queue/w%3F1/reject"), ScriptedResponse::json("{}"));
    const WorkItem work = item(u"p/1"_s, u"w?1"_s);

    runTask(WorkReads::act(&client, WorkAction::approve, work, {}));
    // A copy, so the checks below describe this request whatever is sent later.
    const ScriptedRequest posted = server.lastRequest();
    EXPECT_EQ(posted.method, "POST");
    EXPECT_EQ(posted.body, "{}");
    EXPECT_EQ(posted.header("content-type"), "application/json");
    EXPECT_EQ(posted.header("authorization"), "Bearer secret-token");

    runTask(WorkReads::act(&client, WorkAction::approve, work, {}));
    const auto failure = failureOf<PelorinAPIError>(WorkReads::act(&client, WorkAction::approve, work, {}));
    // Fatal, because failure is dereferenced next.
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, PelorinAPIError::server(409, u"Already decided"_s));

    runTask(WorkReads::act(&client, WorkAction::reject, work, {}));
    EXPECT_EQ(server.lastRequest().rawPath, "/api/v4/pelorin/projects/p%2F1/action-queue/w%3F1/reject");
    EXPECT_EQ(server.lastRequest().body, "{}");
}
