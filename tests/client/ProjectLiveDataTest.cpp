/*
 * Checks how a project's live snapshot is boiled down to open alerts, counts and metrics. A
 * separate list of metric events and an optional primary key are passed along with the snapshot
 * and affect the metrics alone.
 */
#include "client/ProjectLiveData.h"

#include "LiveFixtures.h"
#include "client/PelorinProjectLiveSnapshot.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

PelorinAlert alert(const char* id, const char* status)
{
    return {.id = QString::fromUtf8(id), .projectID = u"p1"_s, .status = QString::fromUtf8(status)};
}

} // namespace

// Status texts are compared without regard to letter case but are not trimmed, so "OPEN" counts
// while " open" and "live " do not. An integration must be connected and also have zero as its
// second value, which rules out the one with 17 and leaves two. The action queue counts by its
// length alone.
TEST(ProjectLiveData, CountsOpenAlertsAndOpenWorkFromTheSnapshot)
{
    const PelorinProjectLiveSnapshot snapshot{
        .alerts = {alert("a1", "open"), alert("a2", "resolved"), alert("a3", "OPEN"), alert("a4", " open")},
        .actionQueue = QList<PelorinActionQueueSummary>(3),
        .experiments = {{u"live"_s}, {u"Live"_s}, {u"draft"_s}, {u"live "_s}},
        .integrations = {{u"connected"_s, 0}, {u"CONNECTED"_s, 0}, {u"connected"_s, 17}, {u"error"_s, 0}},
    };
    const ProjectLiveData live = ProjectLiveData::assemble(snapshot, {}, std::nullopt);
    EXPECT_EQ(live.alerts, (QList<PelorinAlert>{alert("a1", "open"), alert("a3", "OPEN")}));
    EXPECT_EQ(live.counts, (PortfolioCounts{.openAlerts = 2,
                                            .openOpportunities = 0,
                                            .pendingActions = 3,
                                            .liveExperiments = 2,
                                            .connectedSources = 2}));
    EXPECT_TRUE(live.metrics.isEmpty());
    EXPECT_EQ(ProjectLiveData::assemble({}, {}, std::nullopt), ProjectLiveData{});
}

TEST(ProjectLiveData, MetricsFromSnapshotsAndBothEventLists)
{
    using test::metricEvent;
    const PelorinProjectLiveSnapshot snapshot{
        .metricSnapshots = {test::metricSnapshot("s1", "mrr", 100, 10)},
        .metricEvents = {metricEvent("e1", "signups", 200, 1)},
    };
    const QList<PelorinMetricEvent> separate = {metricEvent("e2", "signups", 300, 4),
                                                metricEvent("e3", "visitors", 50, 9)};
    // "Visitors" matches the key "visitors" in spite of the capital and moves that metric to the
    // front.
    const ProjectLiveData live = ProjectLiveData::assemble(snapshot, separate, u"Visitors"_s);
    EXPECT_EQ(live.metrics,
              PortfolioMetric::fallbacks(snapshot.metricSnapshots, snapshot.metricEvents + separate, u"Visitors"_s));
    ASSERT_EQ(live.metrics.size(), 3);
    EXPECT_EQ(live.metrics[0].metricKey, u"visitors"_s);
    EXPECT_EQ(live.metrics[1].metricKey, u"signups"_s);
    // The previous value of 1 comes from "e1" in the snapshot, while the newer "e2" is in the
    // separate list. It could not be found if the lists were grouped one by one.
    EXPECT_EQ(live.metrics[1].previousValue, 1) << "events of both lists fall into one group";
}
