/*
 * Drives the model's preference setters and checks their effects in the model, in the record
 * reloaded from the settings store and in the requests the scripted server saw. Counts of writes
 * and of project reads tell an accepted change from a refused one, so tests that use them take a
 * baseline first and let the model go idle before comparing passes. Several tests build the model
 * without starting it, since pins, ordering, muting and the choice of client need no dashboard.
 */
#include "AppModelFixture.h"
#include "AppModelRefreshAccess.h"
#include "client/PelorinAPIClient.h"
#include "client/PelorinURLBuilder.h"
#include "client/URLBuilderError.h"

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

class AppModelProjectSettingsTest : public AppModelFixture
{
protected:
    // The base constructor has already routed a single project; this replaces those answers with
    // three before a model exists.
    AppModelProjectSettingsTest() { serveDashboard({{u"a"_s, u"Alpha"_s}, {u"b"_s, u"Beta"_s}, {u"c"_s, u"Gamma"_s}}); }

    // Loads the record afresh on each call, so a check sees what was really written and not what
    // the model holds in memory.
    AppPreferences stored() const { return AppPreferences::load(settings); }
    // Counts saves of the whole record by the writes of one key in it. Compare it with an earlier
    // value, not with zero.
    int saves() const { return settings.writes.value(u"configuration.baseURL"_s); }
};

TEST_F(AppModelProjectSettingsTest, WatchingProjects)
{
    startModel();
    const int passes = count("GET", projectsPath);

    // Off with nothing chosen: every project stays on the dashboard.
    model->setWatchAllProjects(false);
    waitForIdle();
    EXPECT_EQ(stored().watchedProjectIDs, (QSet<QString>{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_FALSE(stored().watchAllProjects);
    EXPECT_EQ(snapshotIDs(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));

    model->setProject(u"b"_s, false);
    waitForIdle();
    EXPECT_EQ(snapshotIDs(), (QStringList{u"a"_s, u"c"_s}));
    EXPECT_FALSE(model->isProjectWatched(u"b"_s));
    // An unwatched project keeps its live data.
    EXPECT_TRUE(AppModelRefreshAccess::dashboard(*model).liveDataByProject().contains(u"b"_s));

    // On again: the set stays for the next switch-off; the same value still saves and refreshes.
    model->setWatchAllProjects(true);
    waitForIdle();
    const int savesBefore = saves();
    model->setWatchAllProjects(true);
    waitForIdle();
    EXPECT_EQ(saves(), savesBefore + 1);
    EXPECT_EQ(stored().watchedProjectIDs, (QSet<QString>{u"a"_s, u"c"_s}));
    EXPECT_TRUE(model->isProjectWatched(u"b"_s));
    // Watching all wins over the single choice: a is still reported as watched, though the change
    // is made and starts a pass.
    model->setProject(u"a"_s, false);
    EXPECT_TRUE(model->isProjectWatched(u"a"_s));
    waitForIdle();
    // Five passes: switching off, dropping b, switching on, switching on again and dropping a. The
    // waits between them keep two changes from sharing one pass.
    EXPECT_EQ(count("GET", projectsPath), passes + 5);
}

TEST_F(AppModelProjectSettingsTest, TheRangeAndThePeriodTakeOnlyAllowedChanges)
{
    startModel();
    const int savesBefore = saves();
    const int passes = count("GET", projectsPath);
    // None of these ranges, nor the two intervals after them, may cause a save or a pass. "7D"
    // shows that letter case matters.
    for (const QString& range : {u"1y"_s, u"30d"_s, u"7D"_s}) {
        model->setDashboardRange(range);
    }
    model->setRefreshInterval(120);
    model->setRefreshInterval(300);
    waitForIdle();
    EXPECT_EQ(saves(), savesBefore);
    EXPECT_EQ(count("GET", projectsPath), passes);
    // Refused changes must also leave the live data already read in place.
    EXPECT_FALSE(AppModelRefreshAccess::dashboard(*model).liveDataByProject().isEmpty());

    model->setDashboardRange(u"90d"_s);
    waitForIdle();
    EXPECT_EQ(stored().dashboardRange, u"90d"_s);
    // The new range must reach the service as well as the settings: the pass it starts asks for 45
    // trend points.
    EXPECT_EQ(server.requestsTo("GET", portfolioPath).last().queryValue(u"trend_points"_s), u"45"_s);
}

TEST_F(AppModelProjectSettingsTest, PinsOrderAndMetricChoice)
{
    AppPreferences initial = preferences();
    // The repeated a is deliberate: one toggle must remove both, leaving only b. A newly pinned
    // project goes to the end, as c does next.
    initial.pinnedProjectIDs = {u"a"_s, u"b"_s, u"a"_s};
    initial.projectOrder = {u"a"_s, u"b"_s, u"c"_s};
    makeModel(initial);

    model->togglePinnedProject(u"a"_s);
    EXPECT_EQ(stored().pinnedProjectIDs, (QStringList{u"b"_s}));
    model->togglePinnedProject(u"c"_s);
    EXPECT_EQ(stored().pinnedProjectIDs, (QStringList{u"b"_s, u"c"_s}));

    // One move and its expected result: the order afterwards, and whether the settings were
    // written.
    struct Move
    {
        QString id;
        int offset;
        QStringList order;
        bool saved;
    };
    // Each row starts from the order the row before it left, so they cannot be rearranged. The
    // first three change nothing: a is already first, c is already last and x is unknown. Offsets
    // past an end stop there: from a, c, b, moving a by 5 gives c, b, a, and moving it by -5 gives
    // a, c, b again.
    const QList<Move> moves = {
        {u"a"_s, -1, {u"a"_s, u"b"_s, u"c"_s}, false}, {u"c"_s, 1, {u"a"_s, u"b"_s, u"c"_s}, false},
        {u"x"_s, 1, {u"a"_s, u"b"_s, u"c"_s}, false},  {u"b"_s, 1, {u"a"_s, u"c"_s, u"b"_s}, true},
        {u"a"_s, 5, {u"c"_s, u"b"_s, u"a"_s}, true},   {u"a"_s, -5, {u"a"_s, u"c"_s, u"b"_s}, true},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.id.toStdString() + " " + std::to_string(move.offset));
        const int before = settings.writes.value(u"dashboard.projectOrder"_s);
        model->moveProject(move.id, move.offset);
        EXPECT_EQ(model->preferences().projectOrder, move.order);
        EXPECT_EQ(settings.writes.value(u"dashboard.projectOrder"_s), before + (move.saved ? 1 : 0));
    }

    // Space around the key is trimmed and its case is kept. A key of spaces alone clears the
    // choice just as nullopt does, and the entry is removed, not left blank, so the stored map
    // ends up empty.
    model->setPreferredMetric(u"  Signups \n"_s, u"a"_s);
    EXPECT_EQ(model->preferredMetricKey(u"a"_s), u"Signups"_s);
    EXPECT_EQ(stored().preferredMetricKeys.value(u"a"_s), u"Signups"_s);
    model->setPreferredMetric(u" \t"_s, u"a"_s);
    EXPECT_FALSE(model->preferredMetricKey(u"a"_s));
    model->setPreferredMetric(u"mrr"_s, u"b"_s);
    model->setPreferredMetric(std::nullopt, u"b"_s);
    EXPECT_TRUE(stored().preferredMetricKeys.isEmpty());
}

TEST_F(AppModelProjectSettingsTest, OpeningTheBoard)
{
    makeModel();
    const PelorinURLBuilder builder(server.baseURL().toString());
    model->openDashboard();
    model->openDashboard(u"a"_s);
    EXPECT_EQ(opener.opened, (QList<QUrl>{*builder.dashboardURL(), *builder.dashboardURL(u"a"_s)}));

    // An unusable base URL opens nothing and throws nothing here, so the opener still holds the
    // two earlier links.
    AppPreferences broken = preferences();
    broken.baseURL = u"not a url"_s;
    model->setPreferences(broken);
    model->openDashboard();
    EXPECT_EQ(opener.opened.size(), 2);
}

TEST_F(AppModelProjectSettingsTest, TheDisplayOrder)
{
    AppPreferences initial = preferences();
    initial.pinnedProjectIDs = {u"b"_s, u"gone"_s};
    initial.projectOrder = {u"a"_s, u"b"_s, u"c"_s};
    makeModel(initial);
    // Pinned projects come first, then those in the saved order, then the rest sorted: b, then a
    // and c, then d before e although they were given as e, d. The pinned "gone" is not among the
    // ids passed in, so it is left out.
    EXPECT_EQ(model->liveProjectOrder({u"a"_s, u"b"_s, u"c"_s, u"e"_s, u"d"_s}),
              (QList<QString>{u"b"_s, u"a"_s, u"c"_s, u"d"_s, u"e"_s}));
    // Nothing has been read yet, so there are no dashboard projects to order.
    EXPECT_TRUE(model->watchedProjectOrder().isEmpty());

    // The dashboard's projects, in that order, not in name order.
    serveDashboard({{u"z"_s, u"Aardvark"_s}, {u"c"_s, u"Cat"_s}, {u"a"_s, u"Zebra"_s}, {u"b"_s, u"Bee"_s}});
    model->start();
    waitForIdle();
    EXPECT_EQ(model->watchedProjectOrder(), (QList<QString>{u"b"_s, u"a"_s, u"c"_s, u"z"_s}));
}

TEST_F(AppModelProjectSettingsTest, AMuteSurvivesAWholeRecordSaveAndARefresh)
{
    AppPreferences initial = preferences();
    initial.projectOrder = {u"a"_s, u"b"_s};
    initial.save(settings);
    makeModel(initial);

    // A notification's "Mute project" goes through the model, the muted set's one writer.
    model->setProjectNotificationsMuted(true, u"a"_s);
    // Moving a project saves the preferences after the mute was set; a save from an older copy
    // would lose the mute. The restart of reading below checks that a pass does not bring back the
    // old set either.
    model->moveProject(u"b"_s, -1);
    EXPECT_EQ(stored().projectOrder, (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ(stored().mutedNotificationProjectIDs, (QSet<QString>{u"a"_s}));

    model->start();
    waitForIdle();
    EXPECT_EQ(model->preferences().mutedNotificationProjectIDs, (QSet<QString>{u"a"_s}));
    EXPECT_EQ(stored().mutedNotificationProjectIDs, (QSet<QString>{u"a"_s}));
}

TEST_F(AppModelProjectSettingsTest, EveryAssignmentIsAnnounced)
{
    makeModel();
    QSignalSpy preferencesSpy(model.get(), &AppModel::preferencesChanged);
    QSignalSpy configuredSpy(model.get(), &AppModel::isConfiguredChanged);
    QSignalSpy deniedSpy(model.get(), &AppModel::notificationAuthorizationDeniedChanged);
    // The value is the same both times, and still each call must emit. A preferences assignment
    // announces isConfigured too, which is why both spies count two.
    model->setProjectNotificationsMuted(false, u"a"_s);
    model->setProjectNotificationsMuted(false, u"a"_s);
    model->setNotificationAuthorizationDenied(false);
    model->setNotificationAuthorizationDenied(false);
    EXPECT_EQ(preferencesSpy.count(), 2);
    EXPECT_EQ(configuredSpy.count(), 2);
    EXPECT_EQ(deniedSpy.count(), 2);
}

TEST_F(AppModelProjectSettingsTest, OneClientPerConfiguration)
{
    makeModel();
    waitForIdle();
    // The same shared client is returned while the configuration stands. Adding just a slash to
    // the base URL text is enough to get a new one.
    const std::shared_ptr<PelorinAPIClient> first = model->configuredClient();
    EXPECT_EQ(model->configuredClient(), first);

    AppPreferences changed = preferences();
    changed.baseURL += u"/"_s;
    model->setPreferences(changed);
    const std::shared_ptr<PelorinAPIClient> second = model->configuredClient();
    EXPECT_NE(second, first);

    changed.baseURL = u"http://example.com"_s;
    model->setPreferences(changed);
    // This address is refused by an exception, not a null client, so callers must be ready to
    // catch it. Going back to the server's address shows that the failure is not remembered.
    EXPECT_THROW(model->configuredClient(), URLBuilderError);
    model->setPreferences(preferences());
    EXPECT_NO_THROW(model->configuredClient());
}

} // namespace

namespace {

TEST_F(AppModelProjectSettingsTest, APreviewStateShowsWithoutReadingAnything)
{
    makeModel();
    waitForIdle();
    AppModel::PreviewState state;
    state.availableProjects = {PelorinProject{.id = u"a"_s, .name = u"Alpha"_s}};
    state.snapshot = DashboardSnapshot{};
    state.statusPulse = u"+2 sign-ups"_s;
    // The model was never started; the snapshot given here is enough for it to report itself
    // connected.
    model->showPreviewState(state);
    EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::connected);
    EXPECT_EQ(model->statusPulse(), u"+2 sign-ups"_s);
    EXPECT_FALSE(model->needsSignIn());

    // The test supplies the client and the user id itself, so the store needs no user read. Its
    // time-outs use the frozen time and cannot fire.
    auto client = std::make_shared<PelorinAPIClient>(
        APIClientConfiguration{server.baseURL().toString(), u"secret-token"_s}, frozen);
    model->showPreviewLiveStore(LiveStore::make(client, u"u1"_s));
    ASSERT_NE(model->liveStore(), nullptr);
    EXPECT_EQ(model->liveStore()->userID(), u"u1"_s);
    // Counts only paths under /api/, so an update check would not disturb the result.
    EXPECT_EQ(apiRequestCount(), 0);
}

} // namespace
