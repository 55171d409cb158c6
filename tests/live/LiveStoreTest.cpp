/*
 * Drives a LiveStore against a scripted server, a virtual clock and a connection whose states and
 * events the tests set, and checks which of its five kinds of read run, when they run and what
 * they leave behind. The usual path is to script the server, start and settle, take readCounts as
 * a baseline, cause an event, wake or state change, move time, and compare through readSince or
 * the request counts. Reads come at once from a start or a wake, after the rest of a gap from a
 * change event, and by age from a minute ticker. A route has to be in place before the read it
 * should answer, and a baseline belongs after the settle, or the start's own reads would count.
 * Plain tests without the fixture cover the static mappings of names and errors.
 */
#include "core/Error.h"
#include "support/LiveStoreFixture.h"

#include <QSignalSpy>

using namespace pelorin;
using namespace pelorin::test;

namespace {

using Read = LiveStore::Read;
using State = RealtimeConnection::State;

// Expected value for everything that reads all kinds at once. Being a set, it says nothing about
// the order of the reads.
const QSet<Read> allFive{Read::live, Read::today, Read::activity, Read::notes, Read::work};

// The id has to be the one the store subscribes with, because tests compare this stream for
// equality with the connection's desired streams.
RealtimeStream user()
{
    return RealtimeStream{QStringLiteral("user"), QStringLiteral("u1")};
}

RealtimeStream project(const QString& id)
{
    return RealtimeStream{QStringLiteral("project"), id};
}

// Turns the tests' millisecond arithmetic, such as noon + 5 * second, into the UTC QDateTime that
// a retrying link carries.
QDateTime at(qint64 milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

} // namespace

// --- scheduling --------------------------------------------------------------------------------------

TEST_F(LiveStoreFixture, StartReadsAllFiveAtOnceAndStampsThem)
{
    startAndSettle();
    // An empty baseline makes each kind read so far count as new.
    EXPECT_EQ(readSince({}), allFive);
    EXPECT_TRUE(connection->running());
    EXPECT_FALSE(store->link().is<LiveStore::Link::Stopped>());
    for (Read read : LiveStore::allReads()) {
        // Virtual time stands still while the reads settle, so the stamps can be compared for
        // equality instead of within a tolerance.
        EXPECT_EQ(store->lastRead().value(read), time.now()) << int(read);
        EXPECT_EQ(store->lastSuccess().value(read), time.now()) << int(read);
    }
    EXPECT_TRUE(store->readErrors().isEmpty());
    EXPECT_TRUE(store->pendingReads().isEmpty());
}

// The changes arrive 0, 300 and 600 ms after the start's reads, all inside the 1 s gap of activity
// and the 5 s gap of today. Each kind therefore has one read waiting already when the next change
// comes, and the later changes must join it instead of adding reads. A changed activity collection
// asks for both kinds.
TEST_F(LiveStoreFixture, ABurstOfChangesCoalescesIntoOneReadPerKind)
{
    startAndSettle();
    const auto before = readCounts();
    for (int i = 0; i < 3; ++i) {
        emitEvent(RealtimeEvent{RealtimeEvent::Changed{user(), {QStringLiteral("activity")}}});
        advance(300);
    }
    EXPECT_TRUE(store->isWaiting(Read::today)) << "today waits out its 5 s gap";
    // Long enough for both gaps to run out and for a wrongly queued second read to show up in the
    // counts.
    advance(20 * second);
    const auto after = readCounts();
    EXPECT_EQ(after[Read::activity] - before[Read::activity], 1);
    EXPECT_EQ(after[Read::today] - before[Read::today], 1);
    EXPECT_EQ(readSince(before), (QSet<Read>{Read::activity, Read::today}));
}

// A request for a kind whose read is still running can't start a second one, and it can't be
// dropped either, since the running answer may predate the change. It is remembered as pending,
// and after the read ends the gap runs before a single follow-up.
TEST_F(LiveStoreFixture, RequestsWhileAReadRunsGiveExactlyOneFollowUpAfterTheGap)
{
    startAndSettle();
    // Uses up the gap left by the start's read, so that the next change begins its read at once
    // and the server can hold it.
    advance(5 * second);
    server.hold("GET", activityPath);
    emitEvent(RealtimeEvent{RealtimeEvent::Changed{user(), {QStringLiteral("activity")}}});
    ASSERT_TRUE(waitUntil([this] { return server.heldCount("GET", activityPath) == 1; }));
    for (int i = 0; i < 3; ++i) {
        emitEvent(RealtimeEvent{RealtimeEvent::Changed{user(), {QStringLiteral("activity")}}});
    }
    EXPECT_FALSE(store->isWaiting(Read::activity)) << "a running kind starts no task";
    EXPECT_TRUE(store->pendingReads().contains(Read::activity));

    time.advance(std::chrono::milliseconds(3 * second)); // still running: nothing starts
    EXPECT_EQ(requests("GET", activityPath), 2);
    ASSERT_EQ(server.release("GET", activityPath), 1);
    settle();
    // The gap counts from the end of a read, not from its beginning. The held read has run for 3 s
    // by now, so a 1 s gap measured from its beginning would already be over and the follow-up
    // would start immediately.
    const qint64 ended = time.nowMilliseconds();
    EXPECT_EQ(store->lastRead().value(Read::activity), time.now());
    EXPECT_TRUE(store->isWaiting(Read::activity));

    advance(999);
    EXPECT_EQ(requests("GET", activityPath), 2) << "the start's read and the held one; the follow-up waits";
    advanceTo(ended + second);
    EXPECT_EQ(requests("GET", activityPath), 3) << "one follow-up once the gap has passed";
    // Three changes came in during the held read, so a follow-up for each would raise the count to
    // 5. It has to stay at 3.
    advance(10 * second);
    EXPECT_EQ(requests("GET", activityPath), 3);
}

// A change waits for what is left of the gap, while a wake skips the gap altogether. With work
// last read at T and the change at T + 2 s, nothing may happen up to T + 4.999 s, and the read
// comes at T + 5 s.
TEST_F(LiveStoreFixture, AWaitingKindSleepsTheRestOfItsGapUnlessAskedForAtOnce)
{
    startAndSettle();
    const qint64 lastWork = time.nowMilliseconds();
    advance(2 * second);
    emitEvent(RealtimeEvent{RealtimeEvent::Changed{user(), {QStringLiteral("action_queue")}}});
    advance(2999);
    EXPECT_EQ(readCounts()[Read::work], 1);
    advanceTo(lastWork + 5 * second);
    EXPECT_EQ(readCounts()[Read::work], 2) << "2 s after the last read, the wait is 3 s";

    // Only 2 s of work's 5 s gap have passed here, so the third work read below shows that a wake
    // doesn't wait for the rest.
    advance(2 * second);
    const auto before = readCounts();
    wake.announceWake(); // refreshAll: every kind at once
    settle();
    EXPECT_EQ(readSince(before), allFive);
    EXPECT_EQ(readCounts()[Read::work], 3);
}

TEST_F(LiveStoreFixture, AWallClockSetBackNeverStallsAKind)
{
    // The wall clock moves on its own here, while the timers keep their pace.
    VirtualTime wall{noon + 30 * second};
    // The old store has to go and wallClock has to be set before makeStore, so that the new store
    // is built with the separate wall clock.
    dropStore();
    wallClock = &wall;
    makeStore();
    startAndSettle();
    // The step puts the last reads an hour into the future, an elapsed time of -3600 s. Taking the
    // rest of the gap as 5 s minus that would give a wait of 3605 s, so the wait has to be limited
    // to one gap.
    wall.setNow(noon + 30 * second - 60 * minute);
    emitEvent(RealtimeEvent{RealtimeEvent::Changed{user(), {QStringLiteral("action_queue")}}});
    advance(5 * second);
    EXPECT_EQ(readCounts()[Read::work], 2) << "waits one gap, not an hour and a gap";

    // At the first tick the last reads of the others lie in the future: counted as stale, not as fresh.
    const auto before = readCounts();
    // Ticks are a minute apart, so 62 s are sure to contain one.
    advance(62 * second);
    EXPECT_EQ(readSince(before), (QSet<Read>{Read::live, Read::today, Read::activity, Read::notes}))
        << "work was read after the step, 57 s before the tick";
}

// --- the minute ticker -------------------------------------------------------------------------------

TEST_F(LiveStoreFixture, TheTickerFiresTwoSecondsAfterTheNextWholeMinute)
{
    // The second start, at 12:00:01, is the delicate one: second 2 of the same minute is just 1 s
    // away, yet the first tick must wait for 12:01:02. The start at 12:00:30 is the ordinary case,
    // with 32 s to the first tick.
    for (qint64 startAt : {noon + 30 * second, noon + 1 * second}) {
        SCOPED_TRACE(startAt - noon);
        dropStore();
        time.setNow(startAt);
        makeStore();
        // Taken anew in each pass, so that the requests of the earlier pass don't count.
        const int before = liveReads();
        startAndSettle();
        EXPECT_EQ(liveReads(), before + 1) << "start reads live traffic at once";
        advanceTo(noon + 2 * second);
        EXPECT_EQ(liveReads(), before + 1) << "never at second 2 of the start minute";
        // One millisecond before the tick and then the tick itself pin the moment exactly.
        advanceTo(noon + minute + 2 * second - 1);
        EXPECT_EQ(liveReads(), before + 1);
        advanceTo(noon + minute + 2 * second);
        EXPECT_EQ(liveReads(), before + 2) << "first tick at 12:01:02";
        advanceTo(noon + 2 * minute + 2 * second);
        EXPECT_EQ(liveReads(), before + 3) << "live traffic at every tick";
    }
}

// Live traffic is read at each tick, the other kinds only when their last read is older than a
// threshold: 300 s while the link is live, 60 s otherwise. Reads at 12:00:30 are 32 s old at the
// 12:01:02 tick and 92 s old at 12:02:02, so without a live link the second tick rereads them.
// With one, they are 272 s old at 12:05:02 and 332 s at 12:06:02, so the reread comes at the
// latter.
TEST_F(LiveStoreFixture, TicksReadTheOtherKindsOnceTheirAgePassesTheThresholdOfTheLink)
{
    struct Case
    {
        const char* name;
        State state;
        qint64 firstRereadAt; // the tick at which today is read again
    };
    // The retry time of the waiting state lies well past the last tick checked, so it plays no
    // part in this case.
    const QList<Case> cases{
        {"live: 300 s", State::connected(), noon + 6 * minute + 2 * second},
        {"connecting: 60 s", State::connecting(), noon + 2 * minute + 2 * second},
        {"retrying: 60 s", State::waiting(noon + 10 * minute), noon + 2 * minute + 2 * second},
        {"signed out: 60 s", State::unauthorized(), noon + 2 * minute + 2 * second},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dropStore();
        time.setNow(noon + 30 * second);
        makeStore();
        const auto before = readCounts();
        store->start({QStringLiteral("p1")});
        // The state is set before time moves, so that the first tick already judges ages by the
        // threshold of this link.
        setState(c.state);
        settle();
        // Stops at the tick just before the expected one, where the four slower kinds must still
        // stand at the single read from the start.
        advanceTo(c.firstRereadAt - minute);
        auto counts = readCounts();
        EXPECT_EQ(counts[Read::today] - before[Read::today], 1);
        EXPECT_EQ(counts[Read::work] - before[Read::work], 1);
        EXPECT_GT(counts[Read::live] - before[Read::live], 1) << "live traffic is read at every tick";
        advanceTo(c.firstRereadAt);
        counts = readCounts();
        for (Read read : {Read::today, Read::activity, Read::notes, Read::work}) {
            EXPECT_EQ(counts[read] - before[read], 2) << int(read);
        }
    }
}

// --- realtime ----------------------------------------------------------------------------------------

TEST_F(LiveStoreFixture, RealtimeEventsScheduleTheReadsTheyCallFor)
{
    struct Case
    {
        const char* name;
        RealtimeEvent event;
        QSet<Read> expected;
    };
    // Each case names the full set of kinds an event may cause, so a surplus read fails as well as
    // a missing one. An unknown name adds nothing but doesn't spoil the known names beside it, and
    // names match by exact case. A reload of the user stream leaves live out, while a reload of a
    // project stream reads all five.
    const QList<Case> cases{
        {"hint live_traffic with action_queue",
         RealtimeEvent{RealtimeEvent::Hint{
             project(QStringLiteral("p1")), QStringLiteral("live_traffic"), {QStringLiteral("action_queue")}}},
         {Read::live, Read::work}},
        {"hint kpis updated",
         RealtimeEvent{RealtimeEvent::Hint{user(), QStringLiteral("pelorin_portfolio_kpis_updated"), {}}},
         {Read::today}},
        {"hint of another kind",
         RealtimeEvent{RealtimeEvent::Hint{user(), QStringLiteral("pelorin_project_changed"), {}}},
         {}},
        {"changed activity and an unknown name",
         RealtimeEvent{RealtimeEvent::Changed{user(), {QStringLiteral("activity"), QStringLiteral("unknown")}}},
         {Read::activity, Read::today}},
        {"changed with a name in another case",
         RealtimeEvent{RealtimeEvent::Changed{user(), {QStringLiteral("Activity")}}},
         {}},
        {"changed on a project stream",
         RealtimeEvent{
             RealtimeEvent::Changed{project(QStringLiteral("p1")),
                                    {QStringLiteral("semantic_interpretation"), QStringLiteral("analytics_sessions")}}},
         {Read::notes, Read::live}},
        {"reload of the user stream",
         RealtimeEvent{RealtimeEvent::Reload{user()}},
         {Read::today, Read::activity, Read::notes, Read::work}},
        {"reload of a project stream", RealtimeEvent{RealtimeEvent::Reload{project(QStringLiteral("p1"))}}, allFive},
        {"ready", RealtimeEvent{RealtimeEvent::Ready{}}, allFive},
        {"revoked user stream", RealtimeEvent{RealtimeEvent::Revoked{user()}}, {}},
    };
    startAndSettle();
    // The slot is moved on before its first use, so the first case runs at 12:02:15 and the others
    // follow one minute apart.
    qint64 slot = noon + minute;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Between the ticks at second 2 of each minute, past every gap.
        slot += minute;
        advanceTo(slot + 15 * second);
        const auto before = readCounts();
        emitEvent(c.event);
        // Ends at second 26 of the minute, which leaves time for delayed reads to run and still
        // keeps clear of the next tick at second 2.
        advance(11 * second);
        EXPECT_EQ(readSince(before), c.expected);
    }
    // The last case revoked the user stream. Unlike the revocation of a project stream, that must
    // leave the list of projects alone.
    EXPECT_EQ(store->projectIDs(), QList<QString>{QStringLiteral("p1")});
}

// The result is the union over all names, so names that share a kind collapse: the four names at
// the end give three kinds. Names that are unknown or differ in case add nothing, and an empty
// list gives an empty set.
TEST(LiveStoreReadsFor, MapsCollectionNamesExactly)
{
    EXPECT_EQ(LiveStore::reads({QStringLiteral("activity"), QStringLiteral("nope")}),
              (QSet<Read>{Read::activity, Read::today}));
    EXPECT_EQ(LiveStore::reads({}), QSet<Read>{});
    EXPECT_EQ(LiveStore::reads({QStringLiteral("ACTION_QUEUE")}), QSet<Read>{});
    EXPECT_EQ(LiveStore::reads({QStringLiteral("analytics_live_traffic"), QStringLiteral("metric_events"),
                                QStringLiteral("metric_snapshots"), QStringLiteral("action_queue")}),
              (QSet<Read>{Read::live, Read::today, Read::work}));
}

// Revoking a project removes it from the project list and takes its entries out of all the data
// the store holds. The scripted answers still contain both projects, so the entries of p2 vanish
// by the store's own doing and not through a changed answer from the server.
TEST_F(LiveStoreFixture, RevokingAProjectStreamForgetsItsData)
{
    server.route("GET", activityPath,
                 activityPage({event(QStringLiteral("e1"), noon, QStringLiteral("p1")),
                               event(QStringLiteral("e2"), noon, QStringLiteral("p2"))},
                              QStringLiteral("c1")));
    server.route("GET", notesPath,
                 notesPage({note(QStringLiteral("n1"), QStringLiteral("p1"), noon),
                            note(QStringLiteral("n2"), QStringLiteral("p2"), noon)}));
    server.route("GET", workPath("p1"), workPage({workItem(QStringLiteral("w1"), QStringLiteral("p1"), 1)}));
    server.route("GET", workPath("p2"), workPage({workItem(QStringLiteral("w2"), QStringLiteral("p2"), 2)}));
    startAndSettle({QStringLiteral("p1"), QStringLiteral("p2")});
    // Without data from both projects to begin with, the checks after the revocation could pass on
    // an empty store.
    ASSERT_EQ(store->projectLive().size(), 2);
    ASSERT_EQ(store->work().size(), 2);
    // The user stream comes first, then the projects in the order they were given.
    const QList<RealtimeStream> streams{user(), project(QStringLiteral("p1")), project(QStringLiteral("p2"))};
    EXPECT_EQ(connection->desiredStreams(), streams);

    emitEvent(RealtimeEvent{RealtimeEvent::Revoked{project(QStringLiteral("p2"))}});
    EXPECT_EQ(store->projectIDs(), QList<QString>{QStringLiteral("p1")});
    EXPECT_EQ(store->projectLive().keys(), QList<QString>{QStringLiteral("p1")});
    EXPECT_EQ(store->minutes().byProject.keys(), QList<QString>{QStringLiteral("p1")});
    ASSERT_EQ(store->activity().size(), 1);
    EXPECT_EQ(store->activity()[0].id, QStringLiteral("e1"));
    ASSERT_EQ(store->notes().size(), 1);
    EXPECT_EQ(store->notes()[0].id, QStringLiteral("n1"));
    ASSERT_EQ(store->work().size(), 1);
    EXPECT_EQ(store->work()[0].id, QStringLiteral("w1"));
    EXPECT_EQ(connection->desiredStreams(), streams) << "the connection's streams stay";
}

// Each connection state has one matching link, and linkChanged fires only when the link really
// differs.
TEST_F(LiveStoreFixture, TheLinkFollowsTheConnectionState)
{
    store->start({QStringLiteral("p1")});
    // Each state maps to a link unlike the one before it. The signal count below relies on that,
    // so a new case must not repeat its neighbour's link.
    const QList<std::pair<State, LiveStore::Link>> cases{
        {State::waiting(noon + 5 * second), LiveStore::Link::retrying(at(noon + 5 * second))},
        {State::connecting(), LiveStore::Link::connecting()},
        {State::connected(), LiveStore::Link::live()},
        {State::unauthorized(), LiveStore::Link::signedOut()},
        {State::idle(), LiveStore::Link::stopped()},
    };
    // Created after the start, so that a link change made by the start itself isn't counted.
    QSignalSpy changed(store.get(), &LiveStore::linkChanged);
    for (const auto& [state, link] : cases) {
        setState(state);
        EXPECT_EQ(store->link(), link) << state.description().toStdString();
    }
    EXPECT_EQ(changed.count(), cases.size());
    setState(State::idle());
    EXPECT_EQ(changed.count(), cases.size()) << "an equal link announces nothing";
    // The retry time is part of the comparison: two retrying links 1 ms apart are different, so a
    // moved retry time gets announced.
    EXPECT_NE(LiveStore::Link::retrying(at(noon)), LiveStore::Link::retrying(at(noon + 1)));
}

// --- failures ----------------------------------------------------------------------------------------

TEST_F(LiveStoreFixture, UnreachableSinceFollowsTheClassOfLiveFailures)
{
    startAndSettle();
    ASSERT_FALSE(store->unreachableSince());
    // Live traffic is read at each tick and ticks are a minute apart, so moving time by one minute
    // lets exactly one live read meet the new answer.
    const auto liveFailsWith = [this](ScriptedResponse response) {
        server.route("POST", batchPath, std::move(response));
        advance(minute);
    };

    liveFailsWith(ScriptedResponse::json(R"({"message": "down"})", 503));
    // The time of the last read is stamped for failed reads too, which makes it usable here as the
    // time of the failure.
    const QDateTime firstFailure = store->lastRead().value(Read::live);
    EXPECT_EQ(store->unreachableSince(), firstFailure);
    EXPECT_EQ(store->readErrors().value(Read::live), QStringLiteral("down"));
    liveFailsWith(ScriptedResponse::json(R"({})", 503));
    EXPECT_LT(firstFailure, store->lastRead().value(Read::live));
    EXPECT_EQ(store->unreachableSince(), firstFailure) << "a second failure keeps the first time";
    // An ignored failure leaves the time exactly as it is. It must neither clear it, as a success
    // does, nor move it to the later read.
    liveFailsWith(ScriptedResponse::json(R"({})", 404));
    EXPECT_EQ(store->unreachableSince(), firstFailure) << "404 is ignored";
    liveFailsWith(ScriptedResponse::json(R"({"results": 3})"));
    EXPECT_EQ(store->unreachableSince(), firstFailure) << "an undecodable answer is ignored";
    // The flag changes how the same dropped connection is classed: with it set, the failure is put
    // down to this machine's own network and not to the service.
    offline = true;
    liveFailsWith(ScriptedResponse::dropConnection());
    EXPECT_FALSE(store->unreachableSince()) << "offline clears it";
    offline = false;
    // Being offline cleared the earlier time, so this failure begins a new period with its own
    // time instead of returning to the first one.
    liveFailsWith(ScriptedResponse::dropConnection());
    EXPECT_EQ(store->unreachableSince(), store->lastRead().value(Read::live)) << "a dropped connection is unreachable";
    server.routeHandler("POST", batchPath,
                        [this](const ScriptedRequest& request) { return liveAnswer(request, online); });
    advance(minute);
    EXPECT_FALSE(store->unreachableSince()) << "success clears it";
    EXPECT_FALSE(store->readErrors().contains(Read::live));
}

// Five live reads should leave three lines: the first 503, the change to 502 and the first
// success. The second 503 differs only in the service's message, and the second success repeats a
// working state, so neither is logged.
TEST_F(LiveStoreFixture, AFailingReadIsLoggedWhenWhatTheLogSaysOfItChangesAndOnceWhenItWorksAgain)
{
    startAndSettle();
    // Drops what the start logged, so that the comparison covers only the reads below.
    log.clear();
    const auto liveAnswers = [this](ScriptedResponse response) {
        server.route("POST", batchPath, std::move(response));
        advance(minute);
    };
    // The service's text changes what the popover shows, not what the log says.
    liveAnswers(ScriptedResponse::json(R"({"message": "down"})", 503));
    liveAnswers(ScriptedResponse::json(R"({"message": "still down"})", 503));
    liveAnswers(ScriptedResponse::json(R"({"message": "still down"})", 502));
    server.routeHandler("POST", batchPath,
                        [this](const ScriptedRequest& request) { return liveAnswer(request, online); });
    advance(minute);
    advance(minute);

    QList<CapturingLog::Entry> lines;
    for (const auto& entry : log.entries()) {
        // Other categories may write to the same log, and their entries would upset the exact
        // comparison.
        if (entry.category == QStringLiteral("pelorin.live")) {
            lines.append(entry);
        }
    }
    const QList<CapturingLog::Entry> expected{
        {SystemLog::Level::Default, QStringLiteral("pelorin.live"),
         QStringLiteral("the live read failed: HTTP 503, host 127.0.0.1")},
        {SystemLog::Level::Default, QStringLiteral("pelorin.live"),
         QStringLiteral("the live read failed: HTTP 502, host 127.0.0.1")},
        {SystemLog::Level::Info, QStringLiteral("pelorin.live"), QStringLiteral("the live read works again")},
    };
    EXPECT_EQ(lines, expected);
}

// The second argument says whether the machine is offline. It turns a host that can't be found
// into offline, but an HTTP 503 stays unreachable in spite of it, because an answer did arrive. A
// failed network session counts as offline even without the flag, and cancellations are ignored
// even with it.
TEST(LiveStoreFailure, ClassifiesErrors)
{
    using F = LiveStore::ReadFailure;
    const auto transport = [](QNetworkReply::NetworkError code) { return TransportError(code, QStringLiteral("x")); };
    EXPECT_EQ(LiveStore::failure(transport(QNetworkReply::ConnectionRefusedError), false), F::unreachable);
    EXPECT_EQ(LiveStore::failure(transport(QNetworkReply::TimeoutError), false), F::unreachable);
    EXPECT_EQ(LiveStore::failure(transport(QNetworkReply::HostNotFoundError), true), F::offline);
    EXPECT_EQ(LiveStore::failure(transport(QNetworkReply::NetworkSessionFailedError), false), F::offline);
    EXPECT_EQ(LiveStore::failure(transport(QNetworkReply::OperationCanceledError), true), F::ignored);
    EXPECT_EQ(LiveStore::failure(transport(QNetworkReply::AuthenticationRequiredError), false), F::ignored);
    EXPECT_EQ(LiveStore::failure(PelorinAPIError::server(500, {}), false), F::unreachable);
    EXPECT_EQ(LiveStore::failure(PelorinAPIError::server(503, {}), true), F::unreachable);
    // Together with the 500 above this marks the boundary: server errors begin at 500, and 499 is
    // still ignored.
    EXPECT_EQ(LiveStore::failure(PelorinAPIError::server(499, {}), false), F::ignored);
    EXPECT_EQ(LiveStore::failure(PelorinAPIError(PelorinAPIError::Kind::notAuthenticated), false), F::ignored);
    EXPECT_EQ(LiveStore::failure(PelorinAPIError(PelorinAPIError::Kind::invalidResponse), false), F::ignored);
    EXPECT_EQ(LiveStore::failure(DecodeError(QStringLiteral("x")), false), F::ignored);
    EXPECT_EQ(LiveStore::failure(Cancelled(), true), F::ignored);
}

// A failed read changes the error and the time of the last read but keeps the old data, so there
// is still something to show. The error stays until a read of the same kind succeeds.
TEST_F(LiveStoreFixture, AFailedTodayReadKeepsItsErrorUntilTheNextSuccess)
{
    startAndSettle();
    ASSERT_TRUE(store->today());
    const auto today = store->today();
    server.route("GET", todayPath, ScriptedResponse::json(R"({"message": "broken"})", 503));
    wake.announceWake();
    settle();
    EXPECT_EQ(store->readErrors().value(Read::today), QStringLiteral("broken"));
    EXPECT_EQ(store->today(), today) << "a failure changes no data";
    EXPECT_FALSE(store->unreachableSince()) << "only live reads move it";
    // Adding 1 ms turns the strict comparison into "not later than". The clock hasn't moved since
    // the start, so the successful read and the failed one carry the same time.
    EXPECT_LT(store->lastSuccess().value(Read::today), store->lastRead().value(Read::today).addMSecs(1));

    // The new answer has a different time in it, so the last check can tell fresh data from the
    // value kept through the failure.
    server.route("GET", todayPath, todayAnswer(noon + minute));
    advance(10 * second);
    wake.announceWake();
    settle();
    EXPECT_FALSE(store->readErrors().contains(Read::today));
    EXPECT_EQ(store->today()->asOf, noon + minute);
}

// Before any success there is nothing to measure from, so both queries come back empty. Afterwards
// liveStaleSince returns the time of the last success, not the moment staleness began, which is
// what liveStaleFrom gives. At exactly 180 s the data still counts as fresh.
TEST_F(LiveStoreFixture, LiveIsStaleOnlyMoreThan180SecondsAfterTheLastSuccess)
{
    EXPECT_FALSE(store->liveStaleSince(time.now()));
    EXPECT_FALSE(store->liveStaleFrom());
    startAndSettle();
    const QDateTime success = store->lastSuccess().value(Read::live);
    ASSERT_TRUE(success.isValid());
    EXPECT_FALSE(store->liveStaleSince(success.addSecs(180)));
    EXPECT_EQ(store->liveStaleSince(success.addSecs(181)), success);
    // Staleness begins at the first millisecond past the limit, and a copy of the times is judged alike.
    EXPECT_EQ(store->liveStaleFrom(), success.addMSecs(180'001));
    EXPECT_FALSE(LiveStore::liveStaleSince(store->lastSuccess(), success.addMSecs(180'000)));
    EXPECT_EQ(LiveStore::liveStaleSince(store->lastSuccess(), success.addMSecs(180'001)), success);
}

// --- lifecycle ---------------------------------------------------------------------------------------

TEST_F(LiveStoreFixture, AStoppedStoreSchedulesNothing)
{
    server.route("GET", workPath("p1"), workPage({workItem(QStringLiteral("w1"), QStringLiteral("p1"), 1)}));
    startAndSettle();
    ASSERT_EQ(store->work().size(), 1);
    // A copy, because approving the item removes it from the store's list further down.
    const WorkItem item = store->work().first();
    store->stop();
    EXPECT_EQ(store->link(), LiveStore::Link::stopped());
    EXPECT_FALSE(connection->running());
    const auto before = readCounts();

    // A ready event, a wake and a new project list each stand for a way to ask for reads. After a
    // stop none of them may lead to one, neither now nor within the five minutes that follow.
    emitEvent(RealtimeEvent{RealtimeEvent::Ready{}});
    wake.announceWake();
    store->setProjects({QStringLiteral("p1")});
    server.route("POST", apiPath("projects/p1/action-queue/w1/approve"), ScriptedResponse::json("{}"));
    // A decision by the user isn't a read, so it still reaches the server and takes the item off
    // the list, but the stopped store must not follow it with a read of the work.
    const auto outcome = perform(WorkAction::approve, item);
    ASSERT_TRUE(outcome->done && !outcome->failure);
    EXPECT_EQ(requests("POST", apiPath("projects/p1/action-queue/w1/approve")), 1);
    EXPECT_TRUE(store->work().isEmpty()) << "the decision itself is carried out";
    advance(5 * minute);
    EXPECT_TRUE(readSince(before).isEmpty());
    EXPECT_EQ(store->link(), LiveStore::Link::stopped());
    EXPECT_TRUE(store->pendingReads().isEmpty());
}

// A stop doesn't cut off a request that is already under way. Its answer still updates the data,
// the cursor and the time of the last read, but the listeners hear nothing of it.
TEST_F(LiveStoreFixture, AReadRunningAtStopFinishesButAnnouncesNothing)
{
    // Beginning with c0 makes it visible below that the late answer moved the cursor on to c1.
    store->resume(QStringLiteral("c0"));
    server.hold("GET", activityPath);
    server.route("GET", activityPath, activityPage({event(QStringLiteral("e1"), noon)}, QStringLiteral("c1")));
    store->start({QStringLiteral("p1")});
    // The request has to have reached the server before the stop, otherwise this would test a read
    // that never began.
    ASSERT_TRUE(waitUntil([this] { return server.heldCount("GET", activityPath) == 1; }));
    store->stop();
    // The stop itself lets go of the callback, so the late answer finds nobody to call.
    EXPECT_FALSE(store->onNewActivity);
    server.releaseAll();
    settle();
    EXPECT_EQ(store->activity().size(), 1) << "the answer is stored";
    EXPECT_EQ(store->activityCursor(), QStringLiteral("c1"));
    EXPECT_TRUE(newActivity.isEmpty());
    EXPECT_TRUE(reportedCursors.isEmpty());
    EXPECT_EQ(store->lastRead().value(Read::activity), time.now());
}

// Projects given to a stopped store reach the connection's streams at once but cause no reads. A
// later start replaces that list with its own instead of adding to it.
TEST_F(LiveStoreFixture, StartAndSetProjects)
{
    store->setProjects({QStringLiteral("p1"), QStringLiteral("p2")});
    EXPECT_EQ(connection->desiredStreams(),
              (QList<RealtimeStream>{user(), project(QStringLiteral("p1")), project(QStringLiteral("p2"))}));
    settle();
    EXPECT_TRUE(readSince({}).isEmpty()) << "a stopped store schedules nothing";
    EXPECT_EQ(store->link(), LiveStore::Link::stopped());

    startAndSettle({QStringLiteral("p1")});
    EXPECT_TRUE(connection->running());
    EXPECT_EQ(connection->desiredStreams(), (QList<RealtimeStream>{user(), project(QStringLiteral("p1"))}));
    advance(20 * second);
    const auto before = readCounts();
    setState(State::connected());
    store->start({QStringLiteral("p2"), QStringLiteral("p1")});
    EXPECT_EQ(store->link(), LiveStore::Link::live()) << "a second start only takes the projects";
    advance(20 * second);
    // The first start read all five kinds. Neither the connected state nor the second start may do
    // that again, so live is the one kind read in these 20 s.
    EXPECT_EQ(readSince(before), QSet<Read>{Read::live});
    // The order of the second call is kept as given and not sorted.
    EXPECT_EQ(store->projectIDs(), (QList<QString>{QStringLiteral("p2"), QStringLiteral("p1")}));
}

// A missing and an empty cursor both count as none and leave room for a later one. Once c1 is in
// place, c2 must not replace it.
TEST_F(LiveStoreFixture, ResumeAdoptsOnlyAFirstNonEmptyCursor)
{
    store->resume(std::nullopt);
    store->resume(QString());
    EXPECT_FALSE(store->activityCursor());
    store->resume(QStringLiteral("c1"));
    store->resume(QStringLiteral("c2"));
    EXPECT_EQ(store->activityCursor(), QStringLiteral("c1"));
}

TEST_F(LiveStoreFixture, OnlineTotalSumsThePresenceCounts)
{
    EXPECT_EQ(store->onlineTotal(), 0);
    // Set before the start, because the scripted live answer takes its presence counts from here:
    // 3 + 4 = 7.
    online = {{QStringLiteral("p1"), 3}, {QStringLiteral("p2"), 4}};
    startAndSettle({QStringLiteral("p1"), QStringLiteral("p2")});
    EXPECT_EQ(store->onlineTotal(), 7);
}

// Whole values such as today and the project traffic are compared before they are announced, so an
// equal answer stays silent. Times and errors are kept per kind and announce at each write, which
// makes five signals for the five reads of one wake.
TEST_F(LiveStoreFixture, WholeValuesAnnounceOnlyRealChangesWhileEntriesAnnounceEveryTime)
{
    startAndSettle();
    // The spies are created after the start, so they count only what the wake brings about.
    QSignalSpy today(store.get(), &LiveStore::todayChanged);
    QSignalSpy live(store.get(), &LiveStore::projectLiveChanged);
    QSignalSpy lastRead(store.get(), &LiveStore::lastReadChanged);
    QSignalSpy errors(store.get(), &LiveStore::readErrorsChanged);
    QSignalSpy minutes(store.get(), &LiveStore::minutesChanged);
    advance(10 * second);
    wake.announceWake();
    settle();
    EXPECT_EQ(today.count(), 0) << "the same answer again";
    EXPECT_EQ(live.count(), 0);
    EXPECT_EQ(lastRead.count(), 5);
    EXPECT_EQ(errors.count(), 5) << "removing an absent error still announces";
    EXPECT_EQ(minutes.count(), 1);
    // Views may also read the fields as Qt properties.
    EXPECT_EQ(store->property("link").value<LiveStore::Link>(), store->link());
    // QVariant::value gives a default-constructed value when the types don't fit. The read times
    // hold entries by now, so such a mismatch would fail the comparison.
    EXPECT_EQ(store->property("lastRead").value<LiveStore::ReadTimes>(), store->lastRead());
}

// The link alone doesn't tell whether the store is running. A connection that goes idle shows as
// stopped, yet changes are still read until stop is called, so code must not take a stopped link
// for a stopped store.
TEST_F(LiveStoreFixture, AConnectionThatGoesIdleByItselfLeavesTheStoreStarted)
{
    startAndSettle();
    advance(20 * second);
    setState(State::idle());
    ASSERT_EQ(store->link(), LiveStore::Link::stopped()) << "the user sees the link as it is";
    // Taken after the state change, so that it covers all that follows. The same baseline serves
    // again after the stop, where the single work read must still be all there is.
    const auto before = readCounts();
    emitEvent(RealtimeEvent{RealtimeEvent::Changed{user(), {QStringLiteral("action_queue")}}});
    advance(6 * second);
    EXPECT_EQ(readSince(before), QSet<Read>{Read::work}) << "the store still reads";

    store->start({QStringLiteral("p1")});
    EXPECT_EQ(store->link(), LiveStore::Link::stopped()) << "a second start only takes the projects";
    store->stop();
    advance(5 * minute);
    EXPECT_EQ(readSince(before), QSet<Read>{Read::work}) << "stopped: no tick and no request reads";
    EXPECT_TRUE(store->pendingReads().isEmpty());
}
