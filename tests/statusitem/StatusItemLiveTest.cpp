// The status item over the app model and its live store, wired as the app wires them, in virtual time.
#include "app/AppModelFixture.h"
#include "popover/LinkStatus.h"
#include "popover/NowCard.h"
#include "popover/PopoverScreen.h"
#include "popover/PopoverWindow.h"
#include "popover/PopoverWindowSource.h"
#include "statusitem/StatusItemController.h"

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

class RecordingItem final : public StatusItem
{
public:
    void setAppearance(const Appearance& appearance) override { m_shown = appearance; }
    const Appearance& appearance() const override { return m_shown; }
    Form form() const override { return Form::statusNotifier; }

private:
    Appearance m_shown;
};

class StatusItemLiveTest : public AppModelFixture
{
protected:
    static constexpr const char* online = "Pelorin, 1234 visitors online";
    static constexpr const char* gone = "Pelorin, no connection to the server";

    StatusItemLiveTest()
    {
        server.routeHandler("POST", batchPath, [](const ScriptedRequest& request) {
            return liveAnswer(request, {{u"p1"_s, 1234}});
        });
    }

    // Moves virtual time to `target`, letting every read that falls due on the way end (real
    // loopback I/O) before time moves further.
    void advanceTo(qint64 target)
    {
        const auto settle = [this] {
            drainEvents();
            if (LiveStore* store = model->liveStore()) {
                ASSERT_TRUE(waitUntil([store] { return store->runningReads().isEmpty(); })) << "a read did not end";
            }
            drainEvents();
        };
        settle();
        while (time.nextDue() != -1 && time.nextDue() <= target) {
            time.advanceTo(time.nextDue());
            settle();
        }
        time.advanceTo(target);
        settle();
    }
};

} // namespace

TEST_F(StatusItemLiveTest, FailingLiveReadsTurnTheLabelToNoConnectionAndASuccessBringsTheFigureBack)
{
    // The service answers nothing live: live-traffic reads fail with 503 and the realtime link is
    // refused, as when the server is gone.
    server.rejectUpgrades(realtimePath, ScriptedResponse::json(R"({"message":"unavailable"})", 503));
    // Built before the model starts and its live store exists, as the app builds them.
    makeModel();
    RecordingItem item;
    StatusItemController controller(item, *model, time, time);
    model->start();
    waitForIdle();
    PopoverWindow popover(PopoverWindowSource::fromAppModel(model.get()), SettingsMenu::Hooks{}, time, time);
    popover.showAt(std::nullopt, QRect(900, 10, 20, 20));
    advanceTo(time.nowMilliseconds());

    ASSERT_NE(model->liveStore(), nullptr);
    ASSERT_TRUE(model->liveStore()->lastSuccess().contains(LiveStore::Read::live));
    const qint64 t0 = model->liveStore()->lastSuccess().value(LiveStore::Read::live).toMSecsSinceEpoch();
    EXPECT_EQ(item.appearance().accessibleDescription, QString::fromLatin1(online));
    EXPECT_EQ(item.appearance().label, u"1,234"_s);

    server.route("POST", batchPath, ScriptedResponse::json(R"({"message":"unavailable"})", 503));
    advanceTo(t0 + 180 * second);
    EXPECT_GE(count("POST", batchPath), 4) << "the reads after the first one did not run";
    EXPECT_EQ(item.appearance().accessibleDescription, QString::fromLatin1(online)) << "stale at 180 s";

    // The label turns when staleness begins, though no read ends then.
    advanceTo(t0 + 180 * second + 1);
    EXPECT_EQ(item.appearance().accessibleDescription, QString::fromLatin1(gone));
    EXPECT_EQ(item.appearance().label, QString());

    // The popover shows the lost link from its whole-minute rebuild after staleness began.
    advanceTo(((t0 + 180 * second) / minute + 1) * minute);
    ASSERT_NE(popover.screen(), nullptr);
    EXPECT_TRUE(popover.screen()->nowCard()->linkStatus()->text().startsWith(u"No connection since "_s))
        << popover.screen()->nowCard()->linkStatus()->text().toStdString();

    advanceTo(t0 + 240 * second);
    EXPECT_EQ(item.appearance().accessibleDescription, QString::fromLatin1(gone));

    // The next successful live read brings the figure back.
    server.routeHandler("POST", batchPath, [](const ScriptedRequest& request) {
        return liveAnswer(request, {{u"p1"_s, 1234}});
    });
    advanceTo(t0 + 300 * second);
    EXPECT_EQ(item.appearance().accessibleDescription, QString::fromLatin1(online));
    EXPECT_EQ(item.appearance().label, u"1,234"_s);
}

// The status item keeps the live store's sums between evaluations: new visitor counts and the
// minutes each read adds still reach it, as they reach content made afresh.
TEST_F(StatusItemLiveTest, TheItemFollowsNewVisitorCountsAndMinutes)
{
    int online = 1234;
    server.routeHandler("POST", batchPath, [&online](const ScriptedRequest& request) {
        return liveAnswer(request, {{u"p1"_s, online}});
    });
    makeModel();
    RecordingItem item;
    StatusItemController controller(item, *model, time, time);
    model->start();
    waitForIdle();
    advanceTo(time.nowMilliseconds());
    const auto madeAfresh = [&] { return StatusItemController::statusItemContent(*model, time.now()); };
    EXPECT_EQ(item.appearance().label, u"1,234"_s);
    EXPECT_EQ(controller.content(), madeAfresh());

    online = 99;
    for (int step = 1; step <= 3; ++step) {
        const qint64 nextMinute = (time.nowMilliseconds() / minute + 1) * minute;
        advanceTo(nextMinute);
        // The new minute's sums, taken before its read.
        controller.evaluate();
        advanceTo(nextMinute + 10 * second);
        EXPECT_EQ(controller.content(), madeAfresh()) << "minute " << step;
    }
    EXPECT_EQ(item.appearance().label, u"99"_s);
}

namespace {

ProjectDashboard withFigure(const QString& id, const QString& name)
{
    PortfolioMetric orders;
    orders.metricKey = u"orders"_s;
    orders.value = 3;
    orders.currentDataAvailable = true;
    PortfolioProject row;
    row.projectID = id;
    row.metrics = {orders};
    return ProjectDashboard{.project = PelorinProject{.id = id, .name = name}, .portfolio = row};
}

} // namespace

// The figures' projects are looked up in the snapshot by id; they are the ones the whole display
// order gives, pins first.
TEST_F(StatusItemLiveTest, FiguresAreThoseOfTheFirstProjectsInDisplayOrder)
{
    DashboardSnapshot snapshot;
    for (const QString& id : {u"e"_s, u"c"_s, u"a"_s, u"d"_s, u"b"_s, u"c"_s}) {
        snapshot.projects.append(withFigure(id, u"Project "_s + id.toUpper()));
    }
    DashboardSnapshot two;
    two.projects = {withFigure(u"b"_s, u"Project B"_s), withFigure(u"a"_s, u"Project A"_s)};
    struct Case
    {
        const char* what;
        QStringList pinned;
        QStringList order;
        DashboardSnapshot shown;
    };
    const QList<Case> cases = {
        {"pins on the dashboard", {u"gone"_s, u"c"_s, u"a"_s}, {u"b"_s, u"d"_s}, snapshot},
        {"a pin repeated", {u"c"_s, u"c"_s, u"c"_s, u"a"_s}, {}, snapshot},
        {"the stored order", {u"gone"_s}, {u"d"_s, u"b"_s, u"a"_s, u"c"_s, u"e"_s}, snapshot},
        {"the stored order with repeats", {}, {u"b"_s, u"x"_s, u"b"_s, u"e"_s, u"a"_s}, snapshot},
        {"a stored order too short", {}, {u"d"_s}, snapshot},
        {"no stored order", {}, {}, snapshot},
        {"fewer projects than figures", {}, {u"a"_s}, two},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppPreferences stored = preferences();
        stored.pinnedProjectIDs = c.pinned;
        stored.projectOrder = c.order;
        makeModel(stored);
        AppModel::PreviewState state;
        state.snapshot = c.shown;
        model->showPreviewState(state);
        QSet<QString> ids;
        for (const ProjectDashboard& dashboard : c.shown.projects) {
            ids.insert(dashboard.id());
        }
        const QList<StatusProjectFigure> expected =
            StatusProjectFigure::figures(c.shown, c.pinned, model->liveProjectOrder(ids), {});
        EXPECT_EQ(StatusItemController::statusFigures(*model), expected);
        EXPECT_FALSE(expected.isEmpty());
    }
}
