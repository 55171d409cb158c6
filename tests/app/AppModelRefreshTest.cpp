/*
 * Runs an AppModel against a scripted server and a virtual clock, and checks what a refresh pass
 * requests, publishes and reports. A test holds routes at the server so that a pass stops at a
 * known point, checks the model there, then releases the answers and waits until it is idle.
 * Request counts show which reads really went out, and AppModelRefreshAccess shows the task record
 * and dashboard data behind the public state. Timed steps need an order: the sleep has to be
 * pending before the clock is moved past it.
 */
#include "AppModelFixture.h"
#include "AppModelRefreshAccess.h"

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

class AppModelRefreshTest : public AppModelFixture
{};

// Compared as a whole with errorMessage(), so a change of wording in the model has to be made here
// too.
const QString sessionMessage = QStringLiteral("Your Pelorin session is missing, expired, or invalid. Sign in again.");

TEST_F(AppModelRefreshTest, FirstStartReadsBothAtOncePublishesSortedAndBindsTheLiveStore)
{
    // The service's order p2, p1, p3 differs from both the id order and the expected result.
    // Without case p1 and p3 tie, so they keep their relative order and come before p2: p1, p3,
    // p2.
    serveDashboard({{QStringLiteral("p2"), QStringLiteral("beta")},
                    {QStringLiteral("p1"), QStringLiteral("Alpha")},
                    {QStringLiteral("p3"), QStringLiteral("alpha")}});
    // The holds are placed before start(), or a read could be answered before the test looks at
    // it.
    server.hold("GET", projectsPath);
    server.hold("GET", portfolioPath);
    server.hold("GET", liveDataPath);

    makeModel();
    QList<AppModel::ConnectionState> states;
    // Connected before start(), so that no state change made by the start is missed.
    QObject::connect(model.get(), &AppModel::connectionStateChanged, [&] { states.append(model->connectionState()); });
    model->start();

    // Both reads are out before either is answered.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2; }));
    EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::connecting);
    EXPECT_TRUE(model->isRefreshing());
    server.release("GET", projectsPath);
    server.release("GET", portfolioPath);

    // Never more than two live-data reads in flight.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount("GET", liveDataPath) == 2; }));
    // Gives a third read the chance to go out; without this the count of two might only mean that
    // the test looked too early.
    drainEvents();
    EXPECT_EQ(server.heldCount("GET", liveDataPath), 2);
    EXPECT_EQ(count("GET", liveDataPath), 2);
    // Answering one of the two reads frees one place: the total goes from 2 to 3 while the number
    // held stays at 2 or below.
    ASSERT_TRUE(server.releaseOne("GET", liveDataPath));
    ASSERT_TRUE(waitUntil([&] { return count("GET", liveDataPath) == 3; }));
    EXPECT_LE(server.heldCount("GET", liveDataPath), 2);
    server.release("GET", liveDataPath);
    waitForIdle();

    // value(0) yields an empty request if none was sent, so the expectations below fail instead of
    // an index going out of range.
    const ScriptedRequest portfolio = server.requestsTo("GET", portfolioPath).value(0);
    EXPECT_EQ(portfolio.queryValue(QStringLiteral("range")), QStringLiteral("30d"));
    EXPECT_EQ(portfolio.queryValue(QStringLiteral("trend_points")), QStringLiteral("30"));
    EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::connected);
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.first(), AppModel::ConnectionState::connecting);
    EXPECT_EQ(states.last(), AppModel::ConnectionState::connected);
    EXPECT_FALSE(states.contains(AppModel::ConnectionState::needsConfiguration));
    // Names without case; equal names in the service's order.
    EXPECT_EQ(ids(model->availableProjects()), (QStringList{u"p1"_s, u"p3"_s, u"p2"_s}));
    EXPECT_EQ(snapshotIDs(), (QStringList{u"p1"_s, u"p3"_s, u"p2"_s}));
    EXPECT_EQ(model->preferences().projectOrder, (QStringList{u"p1"_s, u"p3"_s, u"p2"_s}));
    // Three projects are published, but their order is written to the settings once for the whole
    // pass.
    EXPECT_EQ(settings.writes.value(QStringLiteral("dashboard.projectOrder")), 1);
    EXPECT_FALSE(model->errorMessage());

    // One read of the user is enough to bind the live store, whose socket carries the same stored
    // token as its bearer.
    EXPECT_EQ(count("GET", userPath), 1);
    ASSERT_NE(model->liveStore(), nullptr);
    ASSERT_TRUE(server.waitForWebSockets(1));
    EXPECT_EQ(server.webSocketRequest(0).rawPath, realtimePath);
    EXPECT_EQ(server.webSocketRequest(0).header("Authorization"), QByteArray("Bearer secret-token"));
    EXPECT_EQ(AppModelRefreshAccess::dashboard(*model).liveDataByProject().size(), 3);
}

TEST_F(AppModelRefreshTest, TrendPointsFollowTheRange)
{
    // The range is put in the stored preferences before the model starts, so the very first pass
    // already has to use it.
    const QList<std::pair<QString, QString>> table = {{u"7d"_s, u"14"_s}, {u"90d"_s, u"45"_s}, {u"30d"_s, u"30"_s}};
    for (const auto& [range, points] : table) {
        AppPreferences stored = preferences();
        stored.dashboardRange = range;
        startModel(stored);
        // The server outlives each round's model and still lists the earlier rounds' requests, so
        // the last one is this round's.
        const ScriptedRequest portfolio = server.requestsTo("GET", portfolioPath).last();
        EXPECT_EQ(portfolio.queryValue(QStringLiteral("range")), range);
        EXPECT_EQ(portfolio.queryValue(QStringLiteral("trend_points")), points) << range.toStdString();
        model.reset();
        drainEvents();
    }
}

TEST_F(AppModelRefreshTest, FailedLiveReadsAreSummedUpInOneMessage)
{
    const QList<std::pair<QStringList, QString>> table = {
        {{u"p2"_s}, u"Live status could not be loaded for 1 project. Retrying automatically."_s},
        {{u"p1"_s, u"p3"_s}, u"Live status could not be loaded for 2 projects. Retrying automatically."_s},
    };
    for (const auto& [failing, message] : table) {
        serveDashboard({{u"p1"_s, u"One"_s}, {u"p2"_s, u"Two"_s}, {u"p3"_s, u"Three"_s}});
        // The list is captured by value because the server keeps the handler beyond this
        // statement. A project in the list gets a 503, any other an empty object.
        server.routeHandler("GET", liveDataPath, [failing](const ScriptedRequest& request) {
            return failing.contains(request.queryValue(QStringLiteral("project_id")).value_or(QString()))
                       ? ScriptedResponse::json(R"({"error":"down"})", 503)
                       : ScriptedResponse::json("{}");
        });
        makeModel();
        model->start();
        // Each failing project is tried three times, 1 s and 2 s apart.
        ASSERT_TRUE(driveUntil([&] {
            // Being connected is not enough to stop on: the model can be connected while live
            // reads are still out, as the follow-up tests below show.
            return model->connectionState() == AppModel::ConnectionState::connected && !model->isRefreshing();
        }));
        EXPECT_EQ(model->errorMessage(), message);
        EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::connected);
        // A project whose read failed gets no entry: 3 - 1 = 2 in the first round and 3 - 2 = 1 in
        // the second. The connection still counts as good.
        EXPECT_EQ(AppModelRefreshAccess::dashboard(*model).liveDataByProject().size(), 3 - failing.size());
        model.reset();
        drainEvents();
    }
}

TEST_F(AppModelRefreshTest, A401KeepsTheOldDashboardAndAsksToSignIn)
{
    startModel();
    // A copy taken before the failure, so the later comparison is with the old contents and not
    // with the model's current ones.
    const std::optional<DashboardSnapshot> before = model->snapshot();
    ASSERT_TRUE(before);
    EXPECT_FALSE(model->needsSignIn());

    // Just the projects read is refused; the portfolio route is unchanged. One 401 among the reads
    // therefore fails the pass.
    server.route("GET", projectsPath, ScriptedResponse::json(R"({"error":"unauthorized"})", 401));
    test::CapturingLog appLog{{QStringLiteral("pelorin.app")}};
    run(model->refresh());

    EXPECT_EQ(model->errorMessage(), sessionMessage);
    EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::failed);
    EXPECT_TRUE(appLog.messages().contains(QStringLiteral("refresh failed: HTTP 401, host 127.0.0.1")))
        << appLog.messages().join(u'\n').toStdString();
    EXPECT_TRUE(model->sessionRejected());
    EXPECT_TRUE(model->needsSignIn());
    EXPECT_EQ(model->snapshot(), before);
    EXPECT_FALSE(model->isRefreshing());

    // The next good pass clears it.
    serveDashboard({{QStringLiteral("p1"), QStringLiteral("Alpha")}});
    run(model->refresh());
    EXPECT_FALSE(model->needsSignIn());
    EXPECT_FALSE(model->errorMessage());
}

TEST_F(AppModelRefreshTest, ARangeChangeDuringAPassRunsOnceAfterItAndAPlainRefreshSendsNothing)
{
    startModel();
    // The start has already read projects and portfolio once, so the counts of 2 below mean the
    // start plus this held pass.
    server.hold("GET", portfolioPath);
    auto pass = begin(model->refresh());
    ASSERT_TRUE(waitUntil([&] { return server.heldCount("GET", portfolioPath) == 1; }));
    // Returns while the pass is still held: a plain refresh during a pass neither waits for it nor
    // sends reads of its own.
    run(model->refresh());
    model->setDashboardRange(QStringLiteral("7d"));
    drainEvents();
    EXPECT_EQ(count("GET", projectsPath), 2);
    EXPECT_EQ(count("GET", portfolioPath), 2);
    EXPECT_TRUE(AppModelRefreshAccess::dashboard(*model).liveDataByProject().isEmpty());

    server.release("GET", portfolioPath);
    // The held pass ends first, and the pass owed to the range change runs after it, hence the
    // separate wait for idle.
    finish(pass);
    waitForIdle();
    const QList<ScriptedRequest> portfolios = server.requestsTo("GET", portfolioPath);
    // Start, held pass and one more. The held one keeps the 30d it was sent with; the last carries
    // 7d and its 14 points.
    ASSERT_EQ(portfolios.size(), 3);
    EXPECT_EQ(portfolios.at(1).queryValue(QStringLiteral("range")), QStringLiteral("30d"));
    EXPECT_EQ(portfolios.at(2).queryValue(QStringLiteral("range")), QStringLiteral("7d"));
    EXPECT_EQ(portfolios.at(2).queryValue(QStringLiteral("trend_points")), QStringLiteral("14"));
    EXPECT_EQ(count("GET", projectsPath), 3);
}

TEST_F(AppModelRefreshTest, TheLoopRefreshesEveryIntervalAndANewIntervalRestartsTheWait)
{
    startModel();
    ASSERT_EQ(count("GET", projectsPath), 1);

    // Stops one second short of the 300 s interval, then crosses it, which pins the pass to the
    // exact second.
    time.advance(std::chrono::seconds(299));
    drainEvents();
    EXPECT_EQ(count("GET", projectsPath), 1);
    time.advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return count("GET", projectsPath) == 2; }));
    waitForIdle();

    // 100 s of the old wait are gone when the interval becomes 60 s. If they counted, a pass would
    // be due at once; because the wait restarts, it comes 60 s after the change, at 160 s.
    time.advance(std::chrono::seconds(100));
    model->setRefreshInterval(60);
    time.advance(std::chrono::seconds(59));
    drainEvents();
    EXPECT_EQ(count("GET", projectsPath), 2);
    time.advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return count("GET", projectsPath) == 3; }));
    waitForIdle();
}

// The follow-up reads the portfolio again while its read model reports misses; the pass's live
// read stays held so that the pass cannot end the follow-up early.
class AppModelFollowUpTest : public AppModelFixture
{
protected:
    AppModelFollowUpTest()
    {
        // No live store: nothing but the loop and the follow-up runs on the virtual time.
        server.route("GET", userPath, ScriptedResponse::json(R"({"error":"down"})", 500));
        server.hold("GET", liveDataPath);
    }

    // Waits until the follow-up's next sleep is due at `due`.
    bool waitForSleepUntil(qint64 due)
    {
        // The clock may move only once the sleep is registered. A sleep begun after the move would
        // count from the later time and shift the offsets that follow.
        return waitUntil([&] { return time.nextDue() == due; });
    }
};

// The waits between the reads are 2, 4, 8, 16 and 20 s, which add up to the offsets 2, 6, 14, 30
// and 50 s: doubling at first, with the last one shorter than a doubled 32 s.
TEST_F(AppModelFollowUpTest, ReReadsAnUnsettledPortfolioFiveTimesAndNoMore)
{
    server.route("GET", portfolioPath, portfolioAnswer({u"p1"_s}, 1));
    makeModel();
    model->start();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount("GET", liveDataPath) == 1; }));
    const qint64 start = time.nowMilliseconds();
    ASSERT_TRUE(AppModelRefreshAccess::ledger(*model).isFollowUpRunning());

    // The pass's own portfolio read counts as the first, so five follow-up reads make six.
    int reads = 1;
    for (qint64 offset : {2'000, 6'000, 14'000, 30'000, 50'000}) {
        ASSERT_TRUE(waitForSleepUntil(start + offset)) << offset;
        // One millisecond before the sleep is due nothing may go out; the next step of one
        // millisecond has to trigger the read.
        time.advanceTo(start + offset - 1);
        drainEvents();
        EXPECT_EQ(count("GET", portfolioPath), reads) << offset;
        time.advanceTo(start + offset);
        ++reads;
        ASSERT_TRUE(waitUntil([&] { return count("GET", portfolioPath) == reads; })) << offset;
    }
    ASSERT_TRUE(waitUntil([&] { return !AppModelRefreshAccess::ledger(*model).isFollowUpRunning(); }));
    // Ends 150 s after the start, short of the loop's 300 s, so a further read could only come
    // from the follow-up.
    time.advance(std::chrono::seconds(100));
    drainEvents();
    EXPECT_EQ(count("GET", portfolioPath), 6);
    EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::connected);
}

TEST_F(AppModelFollowUpTest, StopsAtTheFirstSettledAnswer)
{
    // The pass gets the first answer and the follow-up the other two. The second is still
    // unsettled, though with another number, so the follow-up goes on; the third has no read model
    // and ends it.
    server.routeSequence("GET", portfolioPath,
                         {portfolioAnswer({u"p1"_s}, 1), portfolioAnswer({u"p1"_s}, 2), portfolioAnswer({u"p1"_s})});
    makeModel();
    model->start();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount("GET", liveDataPath) == 1; }));
    const qint64 start = time.nowMilliseconds();

    ASSERT_TRUE(waitForSleepUntil(start + 2'000));
    time.advanceTo(start + 2'000);
    ASSERT_TRUE(waitForSleepUntil(start + 6'000));
    time.advanceTo(start + 6'000);
    ASSERT_TRUE(waitUntil([&] { return !AppModelRefreshAccess::ledger(*model).isFollowUpRunning(); }));
    // Moves to 66 s, past the offsets 14, 30 and 50 s at which a follow-up still running would
    // have read again.
    time.advance(std::chrono::seconds(60));
    drainEvents();
    EXPECT_EQ(count("GET", portfolioPath), 3);
    EXPECT_FALSE(model->errorMessage());
    ASSERT_TRUE(AppModelRefreshAccess::dashboard(*model).portfolio());
    EXPECT_FALSE(AppModelRefreshAccess::dashboard(*model).portfolio()->readModel);
}

} // namespace
