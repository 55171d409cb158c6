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
