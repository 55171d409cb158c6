/*
 * Drives AskNimbraSession through its public calls against a loopback HTTP server whose replies
 * each test scripts, while poll sleeps and the time limit run on a virtual clock. A question goes
 * out as a POST; the run that comes back is either finished already or read again by GET until it
 * ends, and the tests compare the last exchange's state with the requests the server saw. Network
 * traffic takes real time, so a test first waits for the session to reach its sleep and then moves
 * the clock. Replies have to be scripted before ask(), and the session has to be destroyed before
 * the client and the clock.
 */
#include "asknimbra/AskNimbraSession.h"

#include "asknimbra/NimbraChatError.h"
#include "support/AsyncTest.h"
#include "support/CapturingLog.h"
#include "support/ScriptedServer.h"
#include "support/VirtualTime.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;
using Exchange = AskNimbraSession::Exchange;

namespace {

const QByteArray apiBase = "/api/v4/pelorin/";
// Routes and recorded paths are compared in their encoded form, so a project with the ID p/1 is
// written p%2F1 here.
QByteArray api(const QByteArray& path)
{
    return apiBase + path;
}

// A null projectID leaves project_id out of the body, while an empty string that is not null is
// written as an empty value. The session treats the two differently, so callers pass {} for the
// first and u""_s for the second.
QByteArray runJSON(const QString& status, const QString& projectID = u"p1"_s, const QString& answer = {},
                   const QString& id = u"r1"_s)
{
    QJsonObject run{{u"run_id"_s, id}, {u"status"_s, status}};
    if (!projectID.isNull()) {
        run.insert(u"project_id"_s, projectID);
    }
    if (!answer.isNull()) {
        // output_json is a string that itself holds JSON, so the answer is encoded twice: Now
        // becomes "output_json":"{\"answer\":\"Now\"}".
        run.insert(u"output_json"_s,
                   QString::fromUtf8(QJsonDocument(QJsonObject{{u"answer"_s, answer}}).toJson(QJsonDocument::Compact)));
    }
    return QJsonDocument(run).toJson(QJsonDocument::Compact);
}

// Compared both with what a session shows and with NimbraChatError::timedOut(), so neither can
// change alone.
const QString timeoutText = u"Nimbra is taking longer than usual. The answer will be on the board when it is ready."_s;

} // namespace

// Members are destroyed in reverse order, so each is declared after the ones it uses: the client
// needs the server's address and the clock, the session needs the client and the clock.
class AskNimbraSessionTest : public ::testing::Test
{
protected:
    // Declared first: the client, kept by tasks that end at the next event-loop turn, outlives the rest.
    VirtualTime time;
    ScriptedServer server;
    std::shared_ptr<PelorinAPIClient> client = std::make_shared<PelorinAPIClient>(
        APIClientConfiguration{server.baseURL().toString(), u"secret-token"_s}, time);
    // The session's provider reads this each time it is called, so a test can take the client away
    // after the session has been built.
    bool clientAvailable = true;
    std::unique_ptr<AskNimbraSession> owned =
        std::make_unique<AskNimbraSession>([this] { return clientAvailable ? client : nullptr; }, time, time);
    // Shorthand for the object behind owned. It dangles once TearDown() has reset that pointer.
    AskNimbraSession& session = *owned;

    void TearDown() override
    {
        owned.reset();
        // Tasks that still hold the client (a cancel request in flight) end before the clock goes.
        const std::weak_ptr<PelorinAPIClient> remaining = client;
        // With the session and the fixture's own reference gone, only unfinished tasks keep the
        // client alive, and the weak pointer expires when the last of them ends.
        client.reset();
        EXPECT_TRUE(waitUntil([&] { return remaining.expired(); }));
        drainEvents();
    }

    // Needs at least one exchange: the list is empty after a dropped blank question and after
    // startNewConversation().
    const Exchange& last() const { return session.exchanges().last(); }
    // Gives nullopt for every state but Failed, so one comparison with a text checks both the
    // state and the message.
    std::optional<QString> failure() const
    {
        if (const auto* failed = std::get_if<Exchange::Failed>(&last().state)) {
            return failed->message;
        }
        return std::nullopt;
    }
    std::optional<QString> answer() const
    {
        if (const auto* answered = std::get_if<Exchange::Answered>(&last().state)) {
            return answered->text;
        }
        return std::nullopt;
    }
    bool settled() const { return !session.isAsking(); }

    // Waits (real time, for loopback I/O) until the follow task sleeps before its next poll, then
    // moves virtual time across that sleep. False when the session ended instead.
    bool nextPoll()
    {
        // Virtual time stands still during the wait, so this value stays right: at start + 1500
        // the next sleep has to end at start + 3000. The exact match shows that the session has
        // begun a new sleep of one interval.
        const qint64 due = time.nowMilliseconds() + AskNimbraSession::pollInterval.count();
        if (!waitUntil([&] { return settled() || time.nextDue() == due; })) {
            ADD_FAILURE() << "the session neither polled nor ended";
            return false;
        }
        // The wait ends on either condition. An ended session returns here with the clock
        // untouched, so after a while (nextPoll()) loop the clock still shows when the session
        // ended.
        if (settled()) {
            return false;
        }
        time.advance(AskNimbraSession::pollInterval);
        return true;
    }

    // Leaves virtual time alone, so it suits questions that end without a further poll sleep. A
    // failed assertion returns from this helper only, and the test body carries on.
    void waitSettled()
    {
        ASSERT_TRUE(waitUntil([&] { return settled(); }));
    }
};

TEST_F(AskNimbraSessionTest, BlankQuestionsAndQuestionsWhileAskingAreDropped)
{
    // Keeps the first question unanswered, so the session is still asking when the second one
    // arrives.
    server.hold("POST", api("portfolio/nimbra/ask"));
    session.ask(u" \n\t "_s, u"p1"_s);
    EXPECT_TRUE(session.exchanges().isEmpty());

    session.ask(u"  How are we doing?\n"_s, u"p1"_s);
    ASSERT_EQ(session.exchanges().size(), 1);
    EXPECT_EQ(last().question, u"How are we doing?"_s);
    // The state carries the virtual time of the ask. The clock has not moved since, so the two
    // values are equal.
    EXPECT_EQ(last().state, Exchange::State(Exchange::Asking{time.nowMilliseconds()}));
    // Both identifiers are UUIDs without braces, but the exchange's is in upper case and the
    // conversation's in lower case.
    EXPECT_TRUE(QRegularExpression(u"^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"_s).match(last().id).hasMatch());
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$"_s)
                    .match(session.conversationID())
                    .hasMatch());

    session.ask(u"Second question"_s, u"p1"_s);
    EXPECT_EQ(session.exchanges().size(), 1);
    ASSERT_TRUE(server.waitForRequests(1));
    const QJsonObject body = QJsonDocument::fromJson(server.request(0).body).object();
    // The question is sent trimmed, not just shown trimmed.
    EXPECT_EQ(body.value(u"operator_prompt"_s), u"How are we doing?"_s);
    EXPECT_EQ(body.value(u"conversation_id"_s), session.conversationID());
    server.releaseAll();
}

TEST_F(AskNimbraSessionTest, NoClientMeansConnectFirst)
{
    clientAvailable = false;
    session.ask(u"Anything?"_s, u"p1"_s);
    // Checked without a wait: the failed exchange has to be there as soon as ask() returns.
    EXPECT_EQ(failure(), u"Connect Pelorin first."_s);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(AskNimbraSessionTest, AMissingPortfolioAssistantFallsBackToTheSponsor)
{
    struct Case
    {
        int status;
        std::optional<QString> sponsor;
    };
    // Both 404 and 405 mean that the service has no portfolio assistant. With a sponsor the
    // question then goes to that project; without one there is nowhere to send it. The slash in
    // p/2 makes sure that the ID is encoded in the path.
    for (const Case& c : {Case{404, u"p/2"_s}, Case{405, u"p/2"_s}, Case{404, std::nullopt}, Case{405, std::nullopt}}) {
        SCOPED_TRACE(c.status);
        // A new server and session for each case keep the counts apart: two requests with a
        // sponsor, one without.
        ScriptedServer fresh;
        auto freshClient =
            std::make_shared<PelorinAPIClient>(APIClientConfiguration{fresh.baseURL().toString(), u"t"_s}, time);
        AskNimbraSession asker([&] { return freshClient; }, time, time);
        fresh.route("POST", api("portfolio/nimbra/ask"), ScriptedResponse::json(R"({"error": "nope"})", c.status));
        // The orchestration run names no project: it is followed under the sponsor.
        fresh.route("POST", api("projects/p%2F2/agents/orchestrations"),
                    ScriptedResponse::json(runJSON(u"succeeded"_s, u""_s, u"Fallback answer"_s)));
        asker.ask(u"Q"_s, c.sponsor);
        ASSERT_TRUE(waitUntil([&] { return !asker.isAsking(); }));
        const Exchange::State state = asker.exchanges().last().state;
        if (c.sponsor) {
            EXPECT_EQ(state, Exchange::State(Exchange::Answered{u"Fallback answer"_s}));
            EXPECT_EQ(asker.sponsorProjectID(), u"p/2"_s);
            EXPECT_EQ(asker.exchanges().last().runID, u"r1"_s);
            ASSERT_EQ(fresh.requestCount(), 2);
            const QJsonObject body = QJsonDocument::fromJson(fresh.request(1).body).object();
            // The fallback request has to stay in the conversation of the ask it replaces.
            EXPECT_EQ(body.value(u"conversation_id"_s), asker.conversationID());
        } else {
            EXPECT_EQ(state, Exchange::State(Exchange::Failed{u"Connect Pelorin first."_s}));
            EXPECT_EQ(fresh.requestCount(), 1);
        }
    }
}

TEST_F(AskNimbraSessionTest, OtherFailuresOfTheAskAreShownWithoutFallback)
{
    server.route("POST", api("portfolio/nimbra/ask"),
                 ScriptedResponse::json(R"({"error": {"message": "Assistant is down"}})", 500));
    session.ask(u"Q"_s, u"p1"_s);
    waitSettled();
    // Built by the client's own function, so the test does not depend on the wording for a 500,
    // only on the session passing it through unchanged.
    const PelorinAPIError expected =
        PelorinAPIClient::serverError(500, R"({"error": {"message": "Assistant is down"}})");
    EXPECT_EQ(failure(), expected.message());
    // A sponsor was given, so a second request would mean that a 500 had triggered the fallback.
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(AskNimbraSessionTest, AQuestionWhoseConnectionDropsIsSentOnceAndShown)
{
    // Read by the service, then closed without an answer: asking again would ask twice.
    server.route("POST", api("portfolio/nimbra/ask"), ScriptedResponse::dropConnection());
    session.ask(u"Q"_s, u"p1"_s);
    waitSettled();
    EXPECT_EQ(failure(), u"Connection closed"_s);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(AskNimbraSessionTest, AFailedQuestionIsLoggedOncePerNewFailure)
{
    CapturingLog log{{u"pelorin.asknimbra"_s}};
    // Again only after another failure or an answer.
    for (const int status : {500, 500, 503, 200, 503}) {
        // Routing the same path again sets the reply for the next question.
        server.route("POST", api("portfolio/nimbra/ask"),
                     status == 200 ? ScriptedResponse::json(runJSON(u"succeeded"_s, {}, u"Now"_s))
                                   : ScriptedResponse::json(R"({"error": {"message": "Assistant is down"}})", status));
        session.ask(u"Q"_s, u"p1"_s);
        waitSettled();
    }
    // The line holds the status and the host. Neither the question nor the service's own message
    // appears in it.
    const QString failed = u"a question to Nimbra failed: HTTP %1, host "_s + server.baseURL().host();
    // Five questions give three lines: the first 500 is logged, its repeat is not, 503 is a
    // different failure, the 200 clears the memory, and the last 503 therefore counts as new.
    EXPECT_EQ(log.messages(), (QStringList{failed.arg(500), failed.arg(503), failed.arg(503)}));
}

TEST_F(AskNimbraSessionTest, PollsEveryOneAndAHalfSecondsThroughNotModified)
{
    QList<qint64> readTimes;
    server.route("POST", api("portfolio/nimbra/ask"), ScriptedResponse::json(runJSON(u"queued"_s)));
    int reads = 0;
    server.routeHandler("GET", api("projects/p1/agent-runs/r1"), [&](const ScriptedRequest&) {
        readTimes.append(time.nowMilliseconds());
        ++reads;
        if (reads <= 2) {
            // The second read is answered 304 and decodes the cached "running" body again.
            return ScriptedResponse::json(runJSON(u"running"_s)).withETag("v1");
        }
        return ScriptedResponse::json(runJSON(u"succeeded"_s, u"p1"_s, u"  Forty-two  "_s));
    });
    const qint64 start = time.nowMilliseconds();
    // No sponsor is passed, so the project in the poll path has to come from the run's own
    // project_id.
    session.ask(u"Q"_s, std::nullopt);
    while (nextPoll()) {
    }
    EXPECT_EQ(answer(), u"Forty-two"_s);
    // The first read comes one full interval after the ask, not at once, and the 304 in the middle
    // does not disturb the rhythm.
    EXPECT_EQ(readTimes, (QList<qint64>{start + 1500, start + 3000, start + 4500}));
    const auto gets = server.requestsTo("GET", api("projects/p1/agent-runs/r1"));
    ASSERT_EQ(gets.size(), 3);
    EXPECT_EQ(gets[1].header("if-none-match"), "\"v1\"");
    for (const auto& get : gets) {
        // Ordinary polls carry no projection; that is kept for the read of a succeeded run that
        // came without an answer.
        EXPECT_TRUE(get.rawQuery.isEmpty());
    }
    EXPECT_EQ(session.sponsorProjectID(), u"p1"_s);
}

TEST_F(AskNimbraSessionTest, ARunAnsweredAtCreationIsNotPolled)
{
    // A portfolio run that names no project still shows the answer it came with.
    server.route("POST", api("portfolio/nimbra/ask"), ScriptedResponse::json(runJSON(u"succeeded"_s, {}, u"Now"_s)));
    session.ask(u"Q"_s, std::nullopt);
    waitSettled();
    EXPECT_EQ(answer(), u"Now"_s);
    EXPECT_EQ(server.requestCount(), 1);
    // No sleep may be left behind that would later wake up and poll a finished run.
    EXPECT_EQ(time.pendingTimers(), 0);
}

TEST_F(AskNimbraSessionTest, ASucceededRunWithoutAnswerIsReadOnceWithArtifacts)
{
    server.route("POST", api("portfolio/nimbra/ask"), ScriptedResponse::json(runJSON(u"succeeded"_s)));
    // The first question's extra read brings an answer, the second question's does not.
    server.routeSequence("GET", api("projects/p1/agent-runs/r1"),
                         {ScriptedResponse::json(runJSON(u"succeeded"_s, u"p1"_s, u"From artifacts"_s)),
                          ScriptedResponse::json(runJSON(u"succeeded"_s))});
    session.ask(u"Q"_s, std::nullopt);
    // The clock is not moved here, so the extra read has to follow the ask directly, without a
    // poll interval before it.
    waitSettled();
    EXPECT_EQ(answer(), u"From artifacts"_s);
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.request(1).rawQuery, "projection=artifacts");

    session.ask(u"Q2"_s, std::nullopt);
    waitSettled();
    EXPECT_EQ(failure(), u"Nimbra finished without a readable answer. Open the board to see the run."_s);
    // Two requests for each question: the ask and a single read. A succeeded run that still has no
    // answer is not read again.
    EXPECT_EQ(server.requestCount(), 4);
}

TEST_F(AskNimbraSessionTest, EndedRunsGiveTheirMessage)
{
    struct Case
    {
        QString status;
        std::optional<QString> error;
        QString expected;
    };
    // The service's message is shown trimmed. A blank message counts as a missing one and gives
    // the general text, and both spellings of canceled end the run.
    const QList<Case> cases{
        {u"failed"_s, u"  Quota reached \n"_s, u"Quota reached"_s},
        {u"canceled"_s, u"   "_s, u"Nimbra could not finish this answer."_s},
        {u"cancelled"_s, std::nullopt, u"Nimbra could not finish this answer."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        // The run's ID stands under id here, while runJSON() writes run_id, so both forms have to
        // decode.
        QJsonObject run{{u"id"_s, u"r1"_s}, {u"project_id"_s, u"p1"_s}, {u"status"_s, c.status}};
        if (c.error) {
            run.insert(u"error_message"_s, *c.error);
        }
        server.route("POST", api("portfolio/nimbra/ask"), ScriptedResponse::json(QJsonDocument(run).toJson()));
        session.ask(u"Q"_s, std::nullopt);
        waitSettled();
        EXPECT_EQ(failure(), c.expected);
    }
}

TEST_F(AskNimbraSessionTest, TimesOutAtTheFirstLookAfterFourHundredSeconds)
{
    server.route("POST", api("portfolio/nimbra/ask"), ScriptedResponse::json(runJSON(u"queued"_s)));
    QList<qint64> readTimes;
    server.routeHandler("GET", api("projects/p1/agent-runs/r1"), [&](const ScriptedRequest&) {
        readTimes.append(time.nowMilliseconds());
        return ScriptedResponse::json(runJSON(u"running"_s));
    });
    const qint64 start = time.nowMilliseconds();
    session.ask(u"Q"_s, std::nullopt);
    while (nextPoll()) {
    }
    EXPECT_EQ(failure(), timeoutText);
    EXPECT_EQ(NimbraChatError::timedOut().message(), timeoutText);
    ASSERT_FALSE(readTimes.isEmpty());
    // 266 polls reach 399,000 ms, still inside the limit of 400,000 ms. The 267th, at 400,500 ms,
    // is the first beyond it; that read still takes place, and the session gives up only when it
    // finds the run unfinished.
    EXPECT_EQ(readTimes.size(), 267);
    EXPECT_EQ(readTimes.last(), start + 400'500);
    EXPECT_EQ(time.nowMilliseconds(), start + 400'500);
}

TEST_F(AskNimbraSessionTest, ARunThatEndsInTheReadAfterTheDeadlineCounts)
{
    server.route("POST", api("portfolio/nimbra/ask"), ScriptedResponse::json(runJSON(u"queued"_s)));
    const qint64 start = time.nowMilliseconds();
    server.routeHandler("GET", api("projects/p1/agent-runs/r1"), [&](const ScriptedRequest&) {
        // The read at 399,000 ms still sees a running run; the one at 400,500 ms is the first to
        // see it ended.
        if (time.nowMilliseconds() - start >= 400'000) {
            return ScriptedResponse::json(runJSON(u"succeeded"_s, u"p1"_s, u"Just in time"_s));
        }
        return ScriptedResponse::json(runJSON(u"running"_s));
    });
    session.ask(u"Q"_s, std::nullopt);
    while (nextPoll()) {
    }
    // The result of a read is looked at before the time limit. The other order would turn this
    // answer into a timeout.
    EXPECT_EQ(answer(), u"Just in time"_s);
    EXPECT_EQ(time.nowMilliseconds(), start + 400'500);
}

TEST_F(AskNimbraSessionTest, StopBeforeTheRunExistsSendsNoCancel)
{
    server.hold("POST", api("portfolio/nimbra/ask"));
    session.ask(u"Q"_s, u"p1"_s);
    ASSERT_TRUE(server.waitForRequests(1));
    session.stop();
    EXPECT_EQ(failure(), u"Stopped."_s);
    EXPECT_FALSE(session.isAsking());
    // Stopping also drops the open connection. No run ID has arrived, so there is nothing a cancel
    // could name and the ask stays the only request.
    ASSERT_TRUE(server.waitForAbandoned(1));
    EXPECT_EQ(server.requestCount(), 1);
    // The p1 passed to ask() is not taken over by itself; no run came back, so the session still
    // has no sponsor.
    EXPECT_EQ(session.sponsorProjectID(), std::nullopt);
}

TEST_F(AskNimbraSessionTest, StopAfterTheRunExistsCancelsItUnderTheSponsor)
{
    server.route("POST", api("portfolio/nimbra/ask"), ScriptedResponse::json(runJSON(u"queued"_s, u"p/1"_s)));
    server.route("POST", api("projects/p%2F1/agent-runs/r1/cancel"), ScriptedResponse::empty(500));
    session.ask(u"Q"_s, std::nullopt);
    // Stopping before the run ID is known would be the case above, where no cancel is sent.
    ASSERT_TRUE(waitUntil([&] { return last().runID.has_value(); }));
    session.stop();
    // Shown at once, without waiting for the reply to the cancel.
    EXPECT_EQ(failure(), u"Stopped."_s);
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(server.request(1).rawPath, api("projects/p%2F1/agent-runs/r1/cancel"));
    // The failed cancel and the ended follow task change nothing afterwards.
    time.advance(std::chrono::seconds(5));
    drainEvents();
    EXPECT_EQ(failure(), u"Stopped."_s);
    EXPECT_EQ(server.requestsTo("GET", api("projects/p%2F1/agent-runs/r1")).size(), 0);
}

TEST_F(AskNimbraSessionTest, AnEmptySponsorProjectSendsNoCancel)
{
    // The portfolio run names no project: its first read fails at once, and Stop has nothing to address.
    server.route("POST", api("portfolio/nimbra/ask"), ScriptedResponse::json(runJSON(u"queued"_s, u""_s)));
    session.ask(u"Q"_s, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return last().runID.has_value(); }));
    // The sponsor is set but empty, which is not the same as nullopt.
    EXPECT_EQ(session.sponsorProjectID(), u""_s);
    session.stop();
    // Passes the end of the 1500 ms sleep, so a poll that outlived the stop would show up in the
    // request count.
    time.advance(std::chrono::seconds(2));
    drainEvents();
    EXPECT_EQ(server.requestCount(), 1);

    session.ask(u"Q2"_s, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return last().runID.has_value(); }));
    time.advance(std::chrono::milliseconds(1500));
    waitSettled();
    EXPECT_EQ(failure(), u"Pelorin returned an empty identifier."_s);
    // Both requests are asks: the empty identifier is refused before a read is sent.
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(AskNimbraSessionTest, ANewConversationDropsTheLateAnswer)
{
    server.hold("POST", api("portfolio/nimbra/ask"));
    server.route("POST", api("portfolio/nimbra/ask"),
                 ScriptedResponse::json(runJSON(u"succeeded"_s, u"p1"_s, u"Late"_s)));
    session.ask(u"Q"_s, std::nullopt);
    const QString oldConversation = session.conversationID();
    ASSERT_TRUE(server.waitForRequests(1));
    session.startNewConversation();
    EXPECT_TRUE(session.exchanges().isEmpty());
    EXPECT_NE(session.conversationID(), oldConversation);
    // The reply is let go only after its conversation has been replaced, so the session has to
    // drop it instead of adding it to the new one.
    server.releaseAll();
    drainEvents();
    // Covers two poll intervals, in case the old question were still being followed.
    time.advance(std::chrono::seconds(3));
    drainEvents();
    EXPECT_TRUE(session.exchanges().isEmpty());
}

TEST_F(AskNimbraSessionTest, ChangesAreAnnouncedOnlyWhenReal)
{
    int exchangeChanges = 0;
    int sponsorChanges = 0;
    QObject::connect(&session, &AskNimbraSession::exchangesChanged, [&] { ++exchangeChanges; });
    QObject::connect(&session, &AskNimbraSession::sponsorProjectIDChanged, [&] { ++sponsorChanges; });
    server.route("POST", api("portfolio/nimbra/ask"), ScriptedResponse::json(runJSON(u"succeeded"_s, u"p1"_s, u"A"_s)));
    session.ask(u"Q"_s, std::nullopt);
    waitSettled();
    // Added, run id known, answered.
    EXPECT_EQ(exchangeChanges, 3);
    // The second question runs through the same three exchange changes, but its run names p1
    // again, so the sponsor signal stays silent.
    session.ask(u"Q"_s, std::nullopt);
    waitSettled();
    EXPECT_EQ(sponsorChanges, 1);
    session.stop();
    // Three changes for each of the two questions. A stop() with nothing being asked adds none.
    EXPECT_EQ(exchangeChanges, 6);
}

TEST(AskNimbraSessionSponsorTest, PicksTheFirstOwnedProjectElseTheFirstOfTheOrder)
{
    const auto project = [](QString id, std::optional<QString> owner) {
        PelorinProject p;
        p.id = std::move(id);
        p.ownerUserID = std::move(owner);
        return p;
    };
    // The list's order differs from that of the cases below on purpose: c stands before d here,
    // but the first case puts d before c.
    const QList<PelorinProject> projects{project(u"a"_s, u"u2"_s), project(u"b"_s, std::nullopt),
                                         project(u"c"_s, u"u1"_s), project(u"d"_s, u"u1"_s)};
    struct Case
    {
        QStringList order;
        QList<PelorinProject> projects;
        std::optional<QString> user;
        std::optional<QString> expected;
    };
    // The order decides, and ownership picks within it. In the first case a belongs to u2, b has
    // no owner and d is the first that u1 owns, so d wins. When u1 owns none of the listed
    // projects, the user is unknown or no projects are known, the first ID is taken as it is. IDs
    // are compared with their case, so C is passed over for c, and an empty order gives nothing
    // even though u1 owns projects.
    const QList<Case> cases{
        {{u"a"_s, u"b"_s, u"d"_s, u"c"_s}, projects, u"u1"_s, u"d"_s},
        {{u"a"_s, u"b"_s}, projects, u"u1"_s, u"a"_s},
        {{u"c"_s, u"a"_s}, projects, std::nullopt, u"c"_s},
        {{u"b"_s, u"c"_s}, {}, u"u1"_s, u"b"_s},
        {{u"C"_s, u"c"_s}, projects, u"u1"_s, u"c"_s},
        {{}, projects, u"u1"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order.join(u',').toStdString());
        EXPECT_EQ(AskNimbraSession::sponsor(c.order, c.projects, c.user), c.expected);
    }
}
