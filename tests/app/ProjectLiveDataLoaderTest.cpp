/*
 * Runs the live-data loader against a scripted HTTP server and a virtual clock. A load goes from
 * the fixture through ObservedReads, which counts reads and can hold them, to the real reads and
 * the API client, and its outcomes come back through a callback that appends them to the fixture.
 * The work proceeds on the event loop, so a test brings the load to a state that stays put, by a
 * gate, a held answer or a pending retry wait, waits until that state is reached and only then
 * asserts or moves the clock.
 */
#include "app/ProjectLiveDataLoader.h"

#include "app/ProjectLiveDataReads.h"
#include "client/PelorinAPIClient.h"
#include "core/Error.h"
#include "support/AsyncTest.h"
#include "support/CapturingLog.h"
#include "support/ScriptedServer.h"
#include "support/VirtualTime.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <coroutine>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

using namespace pelorin;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QByteArray liveDataPath = "/api/v4/pelorin/control-tower";
// Serves both as the query value a snapshot request must carry and, split at the commas, as the
// list its answer claims to include, so the names and their order must match what the client
// sends.
const QString snapshotCollections = u"metric_snapshots,alerts,action_queue,experiments,integrations"_s;

// The figures agree with each other: 12 after 10 is a change of 2, or 20 percent.
QJsonObject metricSnapshot(const QString& projectID, const QString& key)
{
    return {{u"id"_s, u"s-"_s + key},  {u"project_id"_s, projectID}, {u"metric_key"_s, key},  {u"source"_s, u""_s},
            {u"channel"_s, u""_s},     {u"surface"_s, u""_s},        {u"window_end"_s, 1000}, {u"value"_s, 12},
            {u"previous_value"_s, 10}, {u"delta_abs"_s, 2},          {u"delta_pct"_s, 20},    {u"unit"_s, u""_s},
            {u"create_at"_s, 900},     {u"update_at"_s, 1000}};
}

QJsonObject openAlert(const QString& projectID)
{
    return {{u"id"_s, u"a-1"_s},         {u"project_id"_s, projectID}, {u"severity"_s, u"high"_s},
            {u"status"_s, u"open"_s},    {u"title"_s, u"Down"_s},      {u"summary"_s, u""_s},
            {u"source"_s, u"monitor"_s}, {u"occurrence_count"_s, 1},   {u"last_observed_at"_s, 1000},
            {u"create_at"_s, 900}};
}

// The snapshot answer: one metric snapshot per key and one open alert.
test::ScriptedResponse snapshotAnswer(const QString& projectID, const QStringList& keys)
{
    QJsonArray snapshots;
    for (const QString& key : keys) {
        snapshots.append(metricSnapshot(projectID, key));
    }
    const QJsonObject body{{u"included_collections"_s, QJsonArray::fromStringList(snapshotCollections.split(u','))},
                           {u"metric_snapshots"_s, snapshots},
                           {u"alerts"_s, QJsonArray{openAlert(projectID)}}};
    return test::ScriptedResponse::json(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

test::ScriptedResponse metricEventsAnswer(const QString& projectID, const QString& key)
{
    const QJsonObject event{{u"id"_s, u"e-1"_s},      {u"project_id"_s, projectID}, {u"source"_s, u""_s},
                            {u"channel"_s, u""_s},    {u"surface"_s, u""_s},        {u"metric_key"_s, key},
                            {u"metric_value"_s, 3},   {u"unit"_s, u""_s},           {u"window_end"_s, 2000},
                            {u"observed_at"_s, 2000}, {u"create_at"_s, 2000}};
    const QJsonObject body{{u"metric_events"_s, QJsonArray{event}}};
    return test::ScriptedResponse::json(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// Both kinds of read go to the same path, so only the collections parameter tells them apart.
bool isEventsRead(const test::ScriptedRequest& request)
{
    return request.queryValue(u"collections"_s) == u"metric_events"_s;
}

// The defaults describe a project that the snapshot alone satisfies. An uncovered key that the
// snapshot answer does not name, such as signups beside mrr, brings on the second read.
ProjectLiveDataRequest request(const QString& projectID, QSet<QString> uncovered = {}, bool hasCanonicalFigures = true)
{
    return {.projectID = projectID,
            .preferredMetricKey = std::nullopt,
            .uncoveredMetricKeys = std::move(uncovered),
            .hasCanonicalFigures = hasCanonicalFigures};
}

// Opens once; reads waiting on it go on from the event loop.
class Gate
{
public:
    struct Awaiter
    {
        Gate* gate;
        bool await_ready() const noexcept { return gate->m_open; }
        void await_suspend(std::coroutine_handle<> handle) { gate->m_waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };

    // m_open is set first so that later arrivals go straight through, and exchange empties the
    // list so that no handle is resumed twice. The resumptions are queued: a read continues from
    // the event loop and not inside the call to open, and its coroutine must still be suspended
    // there when its turn comes.
    void open()
    {
        m_open = true;
        for (std::coroutine_handle<> handle : std::exchange(m_waiting, {})) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }

private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiting;
};

// Passes reads on to the client's reads and records them: which project started when, how many are
// in flight. A project with a closed gate waits there before its snapshot read goes out.
class ObservedReads final : public ProjectLiveSnapshotReading
{
public:
    explicit ObservedReads(PelorinAPIClient* client) : m_inner(client) {}

    QString host() const override { return m_inner.host(); }

    // Records and counts the project before it waits at its gate, so a held project already
    // appears as started and in flight. A retry of the snapshot would add the project to started
    // again. Both ways out lower inFlight, and an exception goes on to the loader, which decides
    // about another attempt.
    QCoro::Task<PelorinProjectLiveSnapshot> liveProjectSnapshot(QString projectID, CancelToken token) override
    {
        started.append(projectID);
        begin();
        if (auto gate = gates.find(projectID); gate != gates.end()) {
            Gate::Awaiter awaiter{gate->second.get()};
            co_await awaiter;
        }
        try {
            PelorinProjectLiveSnapshot snapshot = co_await m_inner.liveProjectSnapshot(projectID, token);
            --inFlight;
            co_return snapshot;
        } catch (...) {
            --inFlight;
            throw;
        }
    }

    QCoro::Task<QList<PelorinMetricEvent>> liveProjectMetricEvents(QString projectID, CancelToken token) override
    {
        begin();
        try {
            QList<PelorinMetricEvent> events = co_await m_inner.liveProjectMetricEvents(projectID, token);
            --inFlight;
            co_return events;
        } catch (...) {
            --inFlight;
            throw;
        }
    }

    // Creates a closed gate on first use, so a test must call this before the load starts if the
    // project is to be held. The unique_ptr keeps the Gate at one address, so the returned
    // reference and the waiting awaiters stay valid as the map grows.
    Gate& gate(const QString& projectID)
    {
        auto& gate = gates[projectID];
        if (!gate) {
            gate = std::make_unique<Gate>();
        }
        return *gate;
    }

    QStringList started;
    int inFlight = 0;
    int mostInFlight = 0;
    std::map<QString, std::unique_ptr<Gate>> gates;

private:
    void begin() { mostInFlight = std::max(mostInFlight, ++inFlight); }

    ProjectLiveDataReads m_inner;
};

struct LoadRun
{
    bool done = false;
    std::exception_ptr failure;
};

// Owns the load's task for as long as it runs and turns its end into state a test can poll. The
// returned task is not awaited, so an exception is stored in the run instead of escaping. done is
// set last: whoever sees it true can already read failure.
QCoro::Task<void> runLoad(QCoro::Task<void> load, std::shared_ptr<LoadRun> run)
{
    try {
        co_await load;
    } catch (...) {
        run->failure = std::current_exception();
    }
    run->done = true;
}

// Member order matters: the client is built from the server's address and reads holds a pointer to
// the client, so each must be declared after what it needs. Destruction runs in reverse.
class ProjectLiveDataLoaderTest : public ::testing::Test
{
protected:
    // The client's own time-outs run on real timers that never fall due here; the loader's waits
    // run in virtual time.
    ProjectLiveDataLoaderTest() : client(APIClientConfiguration{server.baseURL().toString(), u"token"_s}) {}

    // Starts the load and returns without waiting for it to end; tests poll done on the result.
    // The callback captures the fixture, and the virtual clock is passed by address, so both must
    // outlive the load.
    std::shared_ptr<LoadRun> load(QList<ProjectLiveDataRequest> requests, int window, CancelToken token = {})
    {
        auto run = std::make_shared<LoadRun>();
        runLoad(ProjectLiveDataLoader::load(
                    std::move(requests), reads, window, {},
                    [this](const ProjectLiveDataOutcome& outcome) {
                        outcomes.append(outcome);
                        startedAtOutcome.append(reads->started.size());
                    },
                    std::move(token), &time),
                run);
        return run;
    }

    QStringList outcomeIDs() const
    {
        QStringList ids;
        for (const auto& outcome : outcomes) {
            ids.append(outcome.projectID);
        }
        return ids;
    }

    test::ScriptedServer server;
    test::VirtualTime time;
    PelorinAPIClient client;
    std::shared_ptr<ObservedReads> reads = std::make_shared<ObservedReads>(&client);
    QList<ProjectLiveDataOutcome> outcomes;
    // How many projects had started when each outcome was handed over.
    QList<qsizetype> startedAtOutcome;
};

} // namespace

TEST_F(ProjectLiveDataLoaderTest, ReadsTheSnapshotAndTheEventsOnlyWhereAFigureIsUncovered)
{
    server.routeHandler("GET", liveDataPath, [](const test::ScriptedRequest& request) {
        const QString projectID = request.queryValue(u"project_id"_s).value_or(QString());
        if (isEventsRead(request)) {
            return metricEventsAnswer(projectID, u"signups"_s);
        }
        // The spare space and capitals in the key test that it still covers mrr; only signups is
        // left uncovered, so needs-events asks for a second read and covered does not.
        return snapshotAnswer(projectID, {u"MRR "_s});
    });
    const auto run = load({request(u"needs-events"_s, {u"mrr"_s, u"signups"_s}), request(u"covered"_s, {u"mrr"_s})}, 2);
    ASSERT_TRUE(test::waitUntil([&] { return run->done; }));
    ASSERT_FALSE(run->failure);

    const auto forProject = [&](const QString& projectID) {
        QList<test::ScriptedRequest> found;
        for (const auto& request : server.requestsTo("GET", liveDataPath)) {
            if (request.queryValue(u"project_id"_s) == projectID) {
                found.append(request);
            }
        }
        return found;
    };
    const QList<test::ScriptedRequest> eventsRead = forProject(u"needs-events"_s);
    ASSERT_EQ(eventsRead.size(), 2);
    using Query = QList<std::pair<QString, QString>>;
    EXPECT_EQ(eventsRead[0].query,
              (Query{{u"project_id"_s, u"needs-events"_s}, {u"collections"_s, snapshotCollections}}));
    EXPECT_EQ(eventsRead[1].query,
              (Query{{u"project_id"_s, u"needs-events"_s}, {u"collections"_s, u"metric_events"_s}}));
    EXPECT_EQ(eventsRead[0].header("Authorization"), "Bearer token");
    ASSERT_EQ(forProject(u"covered"_s).size(), 1);

    ASSERT_EQ(outcomes.size(), 2);
    for (const ProjectLiveDataOutcome& outcome : outcomes) {
        ASSERT_TRUE(outcome.liveData.has_value()) << outcome.projectID.toStdString();
        EXPECT_EQ(outcome.failureMessage, std::nullopt);
        EXPECT_EQ(outcome.liveData->counts.openAlerts, 1);
    }
}

TEST_F(ProjectLiveDataLoaderTest, SnapshotThatFailsTwiceIsReadAgainAfterOneAndTwoSeconds)
{
    test::CapturingLog log{{u"pelorin.app"_s}};
    int answered = 0;
    server.routeHandler("GET", liveDataPath, [&](const test::ScriptedRequest&) {
        return ++answered <= 2 ? test::ScriptedResponse::json(R"({"message": "busy"})", 503)
                               : snapshotAnswer(u"p-1"_s, {u"mrr"_s});
    });
    const qint64 start = time.nowMilliseconds();
    const auto run = load({request(u"p-1"_s)}, 2);

    // A pending timer shows that the failed answer has arrived and the wait has begun; moving the
    // clock sooner would pass by a timer not yet set.
    ASSERT_TRUE(test::waitUntil([&] { return time.pendingTimers() == 1; }));
    EXPECT_EQ(time.nextDue(), start + 1000);
    time.advance(999ms);
    EXPECT_EQ(server.requestCount(), 1);
    time.advance(1ms);
    // The request count alone would be reached before the second 503 comes back, so the new timer
    // is awaited as well. The virtual clock stands still meanwhile, which makes the due time
    // exactly 1000 + 2000 after the start.
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount() == 2 && time.pendingTimers() == 1; }));
    EXPECT_EQ(time.nextDue(), start + 1000 + 2000);
    time.advance(2000ms);

    ASSERT_TRUE(test::waitUntil([&] { return run->done; }));
    EXPECT_FALSE(run->failure);
    EXPECT_EQ(server.requestCount(), 3);
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_TRUE(outcomes[0].liveData.has_value());
    EXPECT_EQ(outcomes[0].failureMessage, std::nullopt);
    EXPECT_TRUE(log.entries().isEmpty()) << "a read that succeeds in the end is no failure";
}

TEST_F(ProjectLiveDataLoaderTest, ThreeFailedEventReadsGiveTheThirdMessageAndNoLiveData)
{
    test::CapturingLog log{{u"pelorin.app"_s}};
    int eventReads = 0;
    server.routeHandler("GET", liveDataPath, [&](const test::ScriptedRequest& request) {
        if (isEventsRead(request)) {
            // The attempts answer 501, 502 and 503 in turn, so the status in the outcome tells
            // which of them it reports.
            return test::ScriptedResponse::empty(500 + ++eventReads);
        }
        return snapshotAnswer(u"p-1"_s, {u"mrr"_s});
    });
    const qint64 start = time.nowMilliseconds();
    const auto run = load({request(u"p-1"_s, {u"signups"_s})}, 2);

    ASSERT_TRUE(test::waitUntil([&] { return time.pendingTimers() == 1; }));
    EXPECT_EQ(time.nextDue(), start + 1000);
    time.advance(1000ms);
    ASSERT_TRUE(test::waitUntil([&] { return eventReads == 2 && time.pendingTimers() == 1; }));
    EXPECT_EQ(time.nextDue(), start + 3000);
    time.advance(2000ms);
    ASSERT_TRUE(test::waitUntil([&] { return run->done; }));

    EXPECT_EQ(eventReads, 3);
    EXPECT_EQ(server.requestCount(), 4) << "the snapshot is read once and kept";
    EXPECT_EQ(time.pendingTimers(), 0) << "no wait after the last attempt";
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0],
              (ProjectLiveDataOutcome{u"p-1"_s, std::nullopt, PelorinAPIError::server(503, QString()).message()}));
    const QList<test::CapturingLog::Entry> logged{
        {SystemLog::Level::Default, u"pelorin.app"_s,
         u"live data of project p-1 failed after 3 attempts: HTTP 503, host 127.0.0.1"_s}};
    EXPECT_EQ(log.entries(), logged);
}

TEST_F(ProjectLiveDataLoaderTest, WindowBoundsTheReadsInFlight)
{
    // An empty list ends at once.
    const auto empty = load({}, 2);
    EXPECT_TRUE(empty->done);
    EXPECT_TRUE(outcomes.isEmpty());

    // A window of 0 reads one project at a time.
    server.hold("GET", liveDataPath);
    server.route("GET", liveDataPath, snapshotAnswer(u"p"_s, {u"mrr"_s}));
    const auto single = load({request(u"a"_s), request(u"b"_s)}, 0);
    ASSERT_TRUE(test::waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(reads->started, QStringList{u"a"_s});
    server.releaseOne("GET", liveDataPath);
    // One outcome together with one held request means that a has finished and the request now
    // held is b's.
    ASSERT_TRUE(test::waitUntil([&] { return server.heldCount() == 1 && outcomes.size() == 1; }));
    server.releaseOne("GET", liveDataPath);
    ASSERT_TRUE(test::waitUntil([&] { return single->done; }));
    EXPECT_EQ(reads->mostInFlight, 1);
    // The answers name the project p, so these ids come from the requests and not from the
    // response body.
    EXPECT_EQ(outcomeIDs(), (QStringList{u"a"_s, u"b"_s}));

    // A window larger than the list starts every read at once.
    reads->mostInFlight = 0;
    const auto wide = load({request(u"c"_s), request(u"d"_s), request(u"e"_s)}, 10);
    ASSERT_TRUE(test::waitUntil([&] { return server.heldCount() == 3; }));
    EXPECT_EQ(reads->mostInFlight, 3);
    server.release("GET", liveDataPath);
    ASSERT_TRUE(test::waitUntil([&] { return wide->done; }));
    EXPECT_EQ(outcomes.size(), 5);
}

// With a window of 2, a and b start and a stays at its gate. b finishes, its outcome is handed
// over, and only then does c take the free place, so 2 projects had started at the first outcome.
// Starts follow the list even though a finishes last.
TEST_F(ProjectLiveDataLoaderTest, NextReadStartsAfterAnOutcomeAndOutcomesComeInCompletionOrder)
{
    server.route("GET", liveDataPath, snapshotAnswer(u"p"_s, {u"mrr"_s}));
    Gate& slowFirst = reads->gate(u"a"_s);
    const auto run = load({request(u"a"_s), request(u"b"_s), request(u"c"_s)}, 2);

    // a is held, so two outcomes is a state that stays put however the event loop batches them.
    ASSERT_TRUE(test::waitUntil([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomeIDs(), (QStringList{u"b"_s, u"c"_s}));
    EXPECT_EQ(startedAtOutcome[0], 2) << "c starts only once b's outcome is handed over";

    slowFirst.open();
    ASSERT_TRUE(test::waitUntil([&] { return run->done; }));
    EXPECT_FALSE(run->failure);
    EXPECT_EQ(outcomeIDs(), (QStringList{u"b"_s, u"c"_s, u"a"_s}));
    EXPECT_EQ(reads->started, (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(reads->mostInFlight, 2);
}

// Cancels while two reads are in different states: a sits in its retry wait on the virtual clock
// and b has a request open at the server. The load must end with Cancelled, drop the timer and not
// start c, which was still waiting for a place.
TEST_F(ProjectLiveDataLoaderTest, CancellingDuringAWaitEndsEveryReadWithoutOutcomes)
{
    server.route("GET", liveDataPath, test::ScriptedResponse::empty(500));
    Gate& second = reads->gate(u"b"_s);
    CancelSource cancel;
    const auto run = load({request(u"a"_s), request(u"b"_s), request(u"c"_s)}, 2, cancel.token());

    // a has failed once and waits; b then goes out and is held by the server.
    ASSERT_TRUE(test::waitUntil([&] { return time.pendingTimers() == 1; }));
    // Holding starts only now, because a's failing answer had to get through first; b was kept at
    // its gate so that its request meets the hold.
    server.hold("GET", liveDataPath);
    second.open();
    ASSERT_TRUE(test::waitUntil([&] { return server.heldCount() == 1; }));

    cancel.cancel();
    ASSERT_TRUE(test::waitUntil([&] { return run->done; }));
    ASSERT_TRUE(run->failure);
    EXPECT_THROW(std::rethrow_exception(run->failure), Cancelled);
    EXPECT_TRUE(server.waitForAbandoned(1)) << "b's request is aborted";
    EXPECT_EQ(time.pendingTimers(), 0);

    // Releases the held answer, moves the clock well past the waits of 1 and 2 seconds and empties
    // the event queue, so a late outcome or another request would show in the checks below.
    server.releaseAll();
    time.advance(10s);
    test::drainEvents();
    EXPECT_TRUE(outcomes.isEmpty());
    EXPECT_EQ(reads->started, (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(server.requestCount(), 2);
}
