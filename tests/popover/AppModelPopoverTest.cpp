/*
 * Builds an application model against a scripted server and checks what PopoverWindowSource
 * derives from it: the content to show, the update offer and the actions. The usual path is to
 * script the routes, start the model, drive it until its live store records a read, and then take
 * the content. The wait matters because content is a snapshot of the moment it is built. The
 * fixture's update feature and assistant counter stand behind the actions and show whether a call
 * got through.
 */
#include "app/AppModelFixture.h"
#include "popover/ActivityView.h"
#include "popover/PopoverActions.h"
#include "popover/PopoverContent.h"
#include "popover/PopoverStyle.h"
#include "popover/PopoverUpdate.h"
#include "popover/PopoverWindowSource.h"
#include "shared/RecordingUpdateFeature.h"

#include <QTimeZone>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

class AppModelPopoverTest : public AppModelFixture
{
protected:
    PopoverContent content() const
    {
        return PopoverWindowSource::popoverContent(*model, QDateTime::fromMSecsSinceEpoch(time.nowMilliseconds()),
                                                   update.canInstall());
    }

    QStringList rowIDs() const
    {
        QStringList ids;
        for (const auto& row : content().projects) {
            ids.append(row.id);
        }
        return ids;
    }

    // What the update and assistant features would answer and how often they were asked.
    RecordingUpdateFeature update;
    int assistantShown = 0;
    PopoverWindowSource::Features features()
    {
        // The struct points at a member and the lambda captures this, so actions made from it must
        // not be called once the fixture is gone.
        return PopoverWindowSource::Features{&update, [this] { ++assistantShown; }};
    }
};

TEST_F(AppModelPopoverTest, ContentFollowsTheDashboardAndTheLiveStore)
{
    // Beta is served first but Alpha is expected first, so the rows do not simply keep the
    // server's order. Order by name and order by id would both pass here.
    serveDashboard({{u"p2"_s, u"Beta"_s}, {u"p1"_s, u"Alpha"_s}});
    server.route("GET", workPath("p1"), workPage({workItem(u"w1"_s, u"p1"_s, noon - 3 * 86'400'000LL)}));
    startModel();
    ASSERT_TRUE(driveUntil(
        [&] { return model->liveStore() && model->liveStore()->lastSuccess().contains(LiveStore::Read::work); }));

    const PopoverContent shown = content();
    EXPECT_EQ(rowIDs(), (QStringList{u"p1"_s, u"p2"_s}));
    EXPECT_EQ(shown.rangeWords, u"Last 30 days"_s);
    EXPECT_TRUE(shown.canOpenBoard);
    EXPECT_EQ(shown.now.minutes.size(), 30);
    ASSERT_TRUE(shown.work);
    ASSERT_EQ(shown.work->size(), 1);
    EXPECT_EQ(shown.work->first().projectName, u"Alpha"_s);
    EXPECT_EQ(shown.activity, QList<PopoverActivityRow>{});
    EXPECT_EQ(shown.update, std::nullopt);
}

TEST_F(AppModelPopoverTest, ContentAndActivityViewTakeTheDayInTheSameZone)
{
    // The clock reads 21:00 in Tokyo; an event at 07:00 there is today in Tokyo and yesterday in UTC.
    struct PinnedZoneAndLocale
    {
        // Both settings outlive the test body, so the destructor puts the system's values back
        // even when an ASSERT returns early.
        PinnedZoneAndLocale()
        {
            QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
            PopoverStyle::setTimeZone(QTimeZone("Asia/Tokyo"_ba));
        }
        ~PinnedZoneAndLocale()
        {
            QLocale::setDefault(QLocale::system());
            PopoverStyle::setTimeZone(QTimeZone::systemTimeZone());
        }
    } pinned;
    // Noon is 12:00 UTC, which is 21:00 in Tokyo. Fourteen hours earlier is 22:00 UTC on the day
    // before, but 07:00 in Tokyo on the same day.
    server.route("GET", activityPath, activityPage({event(u"e1"_s, noon - 14 * 60 * minute)}, u"c1"_s));
    startModel();
    ASSERT_TRUE(driveUntil(
        [&] { return model->liveStore() && model->liveStore()->lastSuccess().contains(LiveStore::Read::activity); }));

    const PopoverContent shown = content();
    EXPECT_EQ(shown.activityToday, u"1 sign-up"_s);
    ActivityView view;
    view.setContent(shown, PopoverWindowSource::popoverActions(*model, features()));
    EXPECT_EQ(view.days(), (QList<std::pair<QString, QStringList>>{{u"Today"_s, {u"e1"_s}}}));
}

TEST_F(AppModelPopoverTest, AFailedFirstWorkReadKeepsWorkAbsent)
{
    server.setFallback([](const ScriptedRequest&) { return ScriptedResponse::json(R"({"error":"down"})", 500); });
    startModel();
    // Waits on lastRead and not on lastSuccess: the work read is answered with a 500, so a wait
    // for its success would run out.
    ASSERT_TRUE(driveUntil(
        [&] { return model->liveStore() && model->liveStore()->lastRead().contains(LiveStore::Read::work); }));
    ASSERT_FALSE(model->liveStore()->lastSuccess().contains(LiveStore::Read::work));
    EXPECT_EQ(content().work, std::nullopt);
}

TEST_F(AppModelPopoverTest, UpdateOfferFollowsTheManifestAndTheInstallState)
{
    makeModel();
    EXPECT_EQ(PopoverWindowSource::popoverUpdate(*model, false), std::nullopt);
    ReleaseManifest manifest;
    manifest.version = u"2.1.0"_s;
    model->setAvailableUpdate(manifest);
    EXPECT_EQ(PopoverWindowSource::popoverUpdate(*model, false), (PopoverUpdate{u"2.1.0"_s, false, false}));
    EXPECT_EQ(PopoverWindowSource::popoverUpdate(*model, true), (PopoverUpdate{u"2.1.0"_s, true, false}));
    model->setUpdateStatus(UpdateStatus::installing());
    // The manifest is still set, so there is an offer to dereference; the status alone turns
    // installing on.
    EXPECT_TRUE(PopoverWindowSource::popoverUpdate(*model, false)->installing);
    EXPECT_EQ(content().update, PopoverWindowSource::popoverUpdate(*model, update.canInstall()));
}

TEST_F(AppModelPopoverTest, ActionsReachTheModelAndDoNothingOnceItIsGone)
{
    startModel();
    // Made once and used in three states: live store running, live store stopped, model destroyed.
    // The callbacks must therefore find out at each call whether the model is still there.
    PopoverActions actions = PopoverWindowSource::popoverActions(*model, features());
    actions.openBoard(u"p1"_s);
    ASSERT_EQ(opener.opened.size(), 1);
    actions.askNimbra();
    actions.installUpdate();
    EXPECT_EQ(assistantShown, 1);
    EXPECT_EQ(update.installed, 1);

    const QByteArray approvePath = apiPath("projects/p1/action-queue/w1/approve");
    server.route("POST", approvePath, ScriptedResponse::json("{}"));
    WorkItem item;
    item.id = u"w1"_s;
    item.projectID = u"p1"_s;
    item.availableActions = QList<QString>{u"approve"_s};
    EXPECT_TRUE(run(actions.act(WorkAction::approve, item)));
    EXPECT_EQ(count("POST", approvePath), 1);

    // Signed out: no live store, so nothing is sent and nothing fails.
    model->stopLiveStore();
    ASSERT_EQ(model->liveStore(), nullptr);
    EXPECT_TRUE(run(actions.act(WorkAction::approve, item)));
    EXPECT_EQ(count("POST", approvePath), 1);

    model.reset();
    actions.openBoard(std::nullopt);
    actions.askNimbra();
    actions.installUpdate();
    EXPECT_TRUE(run(actions.act(WorkAction::reject, item)));
    // The opener, the counter and the update feature belong to the fixture and are still alive, so
    // unchanged totals show that the calls stopped at the missing model.
    EXPECT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(assistantShown, 1);
    EXPECT_EQ(update.installed, 1);
}

} // namespace
