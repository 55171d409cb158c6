/*
 * Checks how a chat run is read from JSON, how its answer is picked out of its output, and which
 * requests start, read and cancel a run. The NimbraChatRun tests work on values alone, mostly
 * through tables of cases. The NimbraChatReads tests run each call against the fixture's scripted
 * server: a route is set first, the task is run to its end, and the recorded request is then
 * compared with the expected path and body. The failure tests go the other way and ask which error
 * type the task ends with.
 */
#include "asknimbra/NimbraChatReads.h"

#include "asknimbra/NimbraChatRun.h"
#include "client/PathSegment.h"
#include "support/ServiceFixture.h"

#include <QJsonDocument>
#include <QRegularExpression>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

// Checks the shape and the lower case only: 8-4-4-4-12 hex digits without braces. An id in upper
// case, or in the braced form QUuid prints by default, does not match.
const QRegularExpression lowerUUID(u"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"_s);

NimbraChatRun decoded(const QByteArray& json)
{
    // A failed decode leaves as a DecodeError exception, which the table of cases below relies on.
    return JsonReader::decodeBody<NimbraChatRun>(json);
}

NimbraChatRun succeeded(const QJsonObject& output, const QString& status = u"succeeded"_s)
{
    NimbraChatRun run;
    run.id = u"r1"_s;
    run.status = status;
    // The output is kept as JSON text inside the run, not as an object, so it is serialised here
    // for answer() to parse again.
    run.outputJSON = QString::fromUtf8(QJsonDocument(output).toJson(QJsonDocument::Compact));
    return run;
}

} // namespace

TEST(NimbraChatRunTest, DecodesIdsDefaultsAndTypesStrictly)
{
    struct Case
    {
        const char* json;
        std::optional<NimbraChatRun> expected; // none: the decode fails
    };
    // The defaults are what a decoded run must hold when the project or the status is absent or
    // null: an empty project and "queued".
    const auto run = [](QString id, QString project = {}, QString status = u"queued"_s) {
        NimbraChatRun r;
        r.id = std::move(id);
        r.projectID = std::move(project);
        r.status = std::move(status);
        return r;
    };
    NimbraChatRun full = run(u"r9"_s, u"p1"_s, u"running"_s);
    full.outputJSON = u"{}"_s;
    full.errorMessage = u"boom"_s;
    // The rules behind the cases: run_id is trimmed and, when blank, null or absent, gives way to
    // id, which is taken as it stands, spaces included. With neither usable the decode fails. Null
    // counts as absent and unknown keys are ignored, but a wrong type fails even where a fallback
    // exists: a run_id of 7 is not rescued by the id "x1". output_json must be text, so a nested
    // object fails as well.
    const QList<Case> cases{
        {R"({"run_id": "  \n ", "id": "x1"})", run(u"x1"_s)},
        {R"({"run_id": "  r2 \n", "id": "x1"})", run(u"r2"_s)},
        {R"({"run_id": null, "id": " x1 "})", run(u" x1 "_s)},
        {R"({"run_id": "r3"})", run(u"r3"_s)},
        {R"({"project_id": "p1"})", std::nullopt},
        {R"({"run_id": "   ", "project_id": "p1"})", std::nullopt},
        {R"({"id": "x1", "project_id": null, "status": null, "extra": [1]})", run(u"x1"_s)},
        {R"({"run_id": "r9", "project_id": "p1", "status": "running", "output_json": "{}", "error_message": "boom"})",
         full},
        {R"({"run_id": 7, "id": "x1"})", std::nullopt},
        {R"({"id": "x1", "status": 3})", std::nullopt},
        {R"({"id": "x1", "output_json": {"answer": "a"}})", std::nullopt},
        {R"({"id": "x1", "project_id": false})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        if (c.expected) {
            // Whole runs are compared, so a field the JSON did not mention must also keep its
            // default.
            EXPECT_EQ(decoded(c.json), *c.expected);
        } else {
            EXPECT_THROW(decoded(c.json), DecodeError);
        }
    }
}

TEST(NimbraChatRunTest, AnswerRules)
{
    struct Case
    {
        const char* name;
        QString status;
        std::optional<QString> output;
        // None means that the run has no answer to show.
        std::optional<QString> expected;
    };
    const QString ok = u"succeeded"_s;
    // The order of the search: a model answer marked "final" gives its raw text if that is
    // readable and not blank, then its decoded output. A decoded output that is present ends the
    // search even when empty, so {} hides the "top" answer. Without one, or when the model answer
    // is not final, the operator response is tried, then the top-level keys. Blank texts and
    // values that are not text are skipped: with direct_answer " " and summary "sum", the result
    // is "sum" and not "top".
    const QList<Case> cases{
        {"raw text of a final answer, trimmed", ok,
         uR"({"completed_model_answer": {"status": "final", "raw_text_is_readable": true, "raw_text": "  Hello\n"}})"_s,
         u"Hello"_s},
        {"status differs only in case", u"Succeeded"_s, uR"({"answer": "a"})"_s, std::nullopt},
        {"failed run", u"failed"_s, uR"({"answer": "a"})"_s, std::nullopt},
        {"no output", ok, std::nullopt, std::nullopt},
        {"output is an array", ok, uR"(["a"])"_s, std::nullopt},
        {"output is a bare text", ok, uR"("a")"_s, std::nullopt},
        {"output is not JSON", ok, u"answer: a"_s, std::nullopt},
        {"unreadable raw text uses the decoded output", ok,
         uR"({"completed_model_answer": {"status": "final", "raw_text_is_readable": false, "raw_text": "raw",
              "decoded_output": {"answer": " decoded "}}, "answer": "top"})"_s,
         u"decoded"_s},
        {"an empty decoded output ends the search", ok,
         uR"({"completed_model_answer": {"status": "final", "raw_text_is_readable": false, "decoded_output": {}},
              "answer": "top"})"_s,
         std::nullopt},
        {"a blank raw text falls to the decoded output text", ok,
         uR"({"completed_model_answer": {"status": "final", "raw_text_is_readable": true, "raw_text": "  ",
              "decoded_output": "  plain  "}})"_s,
         u"plain"_s},
        {"final without decoded output uses the top", ok,
         uR"({"completed_model_answer": {"status": "final", "raw_text_is_readable": false}, "answer": "top"})"_s,
         u"top"_s},
        {"not final: operator response skips a number", ok,
         uR"({"completed_model_answer": {"status": "draft", "raw_text_is_readable": true, "raw_text": "raw"},
              "operator_response": {"direct_answer": 4, "answer": " from response "}})"_s,
         u"from response"_s},
        {"summary comes before the top keys", ok,
         uR"({"operator_response": {"direct_answer": " ", "summary": "sum"}, "direct_answer": "top"})"_s, u"sum"_s},
        {"a text operator response only removes its candidates", ok,
         uR"({"operator_response": "ignored", "answer": "top answer"})"_s, u"top answer"_s},
        {"a status that is not a text uses the top", ok,
         uR"({"completed_model_answer": {"status": 1, "raw_text_is_readable": true, "raw_text": "raw"},
              "direct_answer": "direct"})"_s,
         u"direct"_s},
        {"nothing readable", ok, uR"({"answer": ["a"], "direct_answer": {"text": "a"}})"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NimbraChatRun run;
        run.id = u"r1"_s;
        run.status = c.status;
        // Set directly, without the decoder, so that text which is not JSON can reach answer()
        // too.
        run.outputJSON = c.output;
        EXPECT_EQ(run.answer(), c.expected);
    }
    // A bare text is an answer in itself, trimmed like the others; a number or null gives none.
    EXPECT_EQ(NimbraChatRun::directAnswer(QJsonValue(u" x "_s)), u"x"_s);
    EXPECT_EQ(NimbraChatRun::directAnswer(QJsonValue(3)), std::nullopt);
    EXPECT_EQ(NimbraChatRun::directAnswer(QJsonValue::Null), std::nullopt);
    // The output holds a readable answer, so only the status can be the reason for none.
    EXPECT_EQ(succeeded({{u"answer"_s, u"a"_s}}, u"canceled"_s).answer(), std::nullopt);
}

TEST(NimbraChatRunTest, TerminalStatusesAreExact)
{
    NimbraChatRun run;
    // Both spellings of "cancelled" end a run.
    for (const QString& status : {u"succeeded"_s, u"failed"_s, u"canceled"_s, u"cancelled"_s}) {
        run.status = status;
        EXPECT_TRUE(run.isTerminal()) << status.toStdString();
    }
    // Neither case nor spaces are forgiven: "succeeded " with its trailing space still counts as
    // running on.
    for (const QString& status : {u"queued"_s, u"running"_s, u"Failed"_s, u"succeeded "_s}) {
        run.status = status;
        EXPECT_FALSE(run.isTerminal()) << status.toStdString();
    }
}

class NimbraChatReadsTest : public ServiceFixture
{
protected:
    // The smallest reply these tests need: it carries a run id, so it decodes into a run and the
    // task succeeds.
    static constexpr const char* runAnswer = R"({"run_id": "r1", "project_id": "p1", "status": "queued"})";
};

TEST_F(NimbraChatReadsTest, AsksCarryTheirExactBodies)
{
    server.route("POST", apiPath("portfolio/nimbra/ask"), ScriptedResponse::json(runAnswer));
    // The project id is "p/1". Its slash must travel as %2F, or it would split the id into two
    // path segments and miss this route.
    server.route("POST", apiPath("projects/p%2F1/agents/orchestrations"), ScriptedResponse::json(runAnswer));

    const NimbraChatRun first = runTask(NimbraChatReads::askPortfolioNimbra(&client, u"How are we?"_s, u"c-1"_s, {}));
    EXPECT_EQ(first.id, u"r1"_s);
    // Asked again in the same conversation, so that the correlation ids of the two requests can be
    // compared.
    runTask(NimbraChatReads::askPortfolioNimbra(&client, u"Again"_s, u"c-1"_s, {}));
    runTask(NimbraChatReads::askNimbra(&client, u"p/1"_s, u"Which project?"_s, u"c-2"_s, {}));
    // The requests are read by index from here on, so the test stops if one is missing.
    ASSERT_EQ(server.requestCount(), 3);

    QJsonObject portfolio = bodyOf(server.request(0));
    // The id differs on every ask. Taking it out leaves an object that can be compared as a whole,
    // so an unexpected extra key fails the test too.
    const QString correlation = portfolio.take(u"correlation_id"_s).toString();
    EXPECT_TRUE(lowerUUID.match(correlation).hasMatch()) << correlation.toStdString();
    EXPECT_EQ(portfolio, (QJsonObject{{u"operator_prompt"_s, u"How are we?"_s},
                                      {u"conversation_id"_s, u"c-1"_s},
                                      {u"surface"_s, u"macos"_s}}));
    // The id belongs to one ask and not to the conversation, which is "c-1" both times.
    EXPECT_NE(bodyOf(server.request(1)).value(u"correlation_id"_s).toString(), correlation);
    EXPECT_EQ(server.request(0).header("content-type"), "application/json");

    EXPECT_EQ(server.request(2).rawPath, apiPath("projects/p%2F1/agents/orchestrations"));
    QJsonObject chat = bodyOf(server.request(2));
    const QString chatCorrelation = chat.take(u"correlation_id"_s).toString();
    EXPECT_TRUE(lowerUUID.match(chatCorrelation).hasMatch());
    EXPECT_NE(chatCorrelation, correlation);
    // Inside the body the project id stays "p/1"; only the path carries the encoded form.
    const QJsonObject viewContext{{u"schema_version"_s, u"pelorin.view_context.v1"_s},
                                  {u"surface"_s, u"macos"_s},
                                  {u"project_id"_s, u"p/1"_s},
                                  {u"section"_s, u"projects"_s},
                                  {u"metadata"_s, QJsonObject{{u"nimbra_reach"_s, u"portfolio"_s}}}};
    EXPECT_EQ(chat, (QJsonObject{{u"trigger"_s, u"chat"_s},
                                 {u"operator_prompt"_s, u"Which project?"_s},
                                 {u"conversation_id"_s, u"c-2"_s},
                                 {u"view_context"_s, viewContext}}));
}

TEST_F(NimbraChatReadsTest, RunReadsAndCancelAddressOneRun)
{
    server.route("GET", apiPath("projects/p1/agent-runs/r%2F1"), ScriptedResponse::json(runAnswer));
    // The reply is deliberately not JSON: cancelling must succeed without decoding what comes
    // back.
    server.route("POST", apiPath("projects/p1/agent-runs/r%2F1/cancel"), ScriptedResponse::text("not json"));

    runTask(NimbraChatReads::nimbraChatRun(&client, u"p1"_s, u"r/1"_s, false, {}));
    EXPECT_EQ(server.lastRequest().target, apiPath("projects/p1/agent-runs/r%2F1"));
    // The flag adds only the projection query. The path stays the same, so the one GET route
    // serves both reads.
    runTask(NimbraChatReads::nimbraChatRun(&client, u"p1"_s, u"r/1"_s, true, {}));
    EXPECT_EQ(server.lastRequest().target, apiPath("projects/p1/agent-runs/r%2F1?projection=artifacts"));

    runTask(NimbraChatReads::cancelNimbraChat(&client, u"p1"_s, u"r/1"_s, {}));
    EXPECT_EQ(server.lastRequest().method, "POST");
    EXPECT_EQ(bodyOf(server.lastRequest()), (QJsonObject{{u"reason"_s, u"Stopped from the Mac"_s}}));
    // The comparison above ignores formatting; this one pins the exact bytes, compact and without
    // spaces.
    EXPECT_EQ(server.lastRequest().body, R"({"reason":"Stopped from the Mac"})");
}

TEST_F(NimbraChatReadsTest, UnusableIdsFailBeforeAnythingIsSent)
{
    // An empty id would leave a gap in the path, and "." and ".." are dot segments, which URL
    // handling resolves away, so the request would address something else.
    for (const QString& id : {QString(), u"."_s, u".."_s}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_TRUE(failureOf<PathSegmentError>(NimbraChatReads::askNimbra(&client, id, u"q"_s, u"c"_s, {})));
        EXPECT_TRUE(failureOf<PathSegmentError>(NimbraChatReads::nimbraChatRun(&client, id, u"r1"_s, false, {})));
        // Here the bad id is the run's and the project's is good: each part of the path is
        // checked, not just the first.
        EXPECT_TRUE(failureOf<PathSegmentError>(NimbraChatReads::nimbraChatRun(&client, u"p1"_s, id, true, {})));
        EXPECT_TRUE(failureOf<PathSegmentError>(NimbraChatReads::cancelNimbraChat(&client, id, u"r1"_s, {})));
    }
    // No routes are set, and the count shows that the ids are refused before the network is
    // touched.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(NimbraChatReadsTest, AnUndecodableRunIsAnInvalidResponse)
{
    // Valid JSON without any run id, which the decoder refuses with a DecodeError. Callers of the
    // read see it as an API error of the kind invalidResponse instead.
    server.route("GET", apiPath("projects/p1/agent-runs/r1"), ScriptedResponse::json(R"({"status": "queued"})"));
    const auto error = failureOf<PelorinAPIError>(NimbraChatReads::nimbraChatRun(&client, u"p1"_s, u"r1"_s, false, {}));
    // The error is dereferenced next, so the test stops here if the task did not fail with this
    // type.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), PelorinAPIError::Kind::invalidResponse);
}
