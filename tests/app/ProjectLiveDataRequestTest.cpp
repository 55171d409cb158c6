/*
 * Checks which metric keys a project still needs figures for and when that calls for a second read
 * of metric events. make gathers keys from the project's settings, its last argument and the
 * portfolio row, trims and lower-cases them, and leaves out those that have current data.
 * needsMetricEvents then weighs what remains against the keys of a snapshot.
 */
#include "app/ProjectLiveDataRequest.h"

#include "client/PelorinProject.h"
#include "client/PelorinProjectLiveSnapshot.h"
#include "client/PortfolioProject.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

PelorinProject project(std::optional<QString> settingsJSON = std::nullopt)
{
    PelorinProject project;
    project.id = u"p-1"_s;
    project.settingsJSON = std::move(settingsJSON);
    return project;
}

// currentDataAvailable is what separates a covered key from one that still needs figures.
PortfolioMetric metric(const QString& key, bool current)
{
    PortfolioMetric metric;
    metric.metricKey = key;
    metric.currentDataAvailable = current;
    return metric;
}

PortfolioProject row(QList<PortfolioMetric> metrics, std::optional<QString> primary = std::nullopt,
                     std::optional<QString> objective = std::nullopt)
{
    PortfolioProject row;
    row.projectID = u"p-1"_s;
    row.primaryMetricKey = std::move(primary);
    row.objectiveMetricKey = std::move(objective);
    row.metrics = std::move(metrics);
    return row;
}

PelorinProjectLiveSnapshot snapshotWith(const QStringList& keys)
{
    PelorinProjectLiveSnapshot snapshot;
    for (const QString& key : keys) {
        PelorinMetricSnapshot entry;
        entry.metricKey = key;
        snapshot.metricSnapshots.append(entry);
    }
    return snapshot;
}

} // namespace

// Without a portfolio row no key is covered, so both land in the uncovered set, trimmed and in
// lower case: MRR with a line break becomes mrr. preferredMetricKey holds the settings key only.
TEST(ProjectLiveDataRequest, ProjectWithoutPortfolioRowNeedsItsPreferredKeys)
{
    const ProjectLiveDataRequest request =
        ProjectLiveDataRequest::make(project(uR"({"primary_metric_key": " Signups "})"_s), std::nullopt, u"MRR\n"_s);
    EXPECT_EQ(request.projectID, u"p-1"_s);
    EXPECT_EQ(request.preferredMetricKey, u"signups"_s) << "the owner's key is not handed to the assembly";
    EXPECT_EQ(request.uncoveredMetricKeys, (QSet<QString>{u"mrr"_s, u"signups"_s}));
    EXPECT_FALSE(request.hasCanonicalFigures);
    EXPECT_TRUE(request.needsMetricEvents(PelorinProjectLiveSnapshot{}));
}

TEST(ProjectLiveDataRequest, KeysNamedByCurrentMetricsAreCoveredInAnyCaseOrSpacing)
{
    const ProjectLiveDataRequest covered = ProjectLiveDataRequest::make(
        project(uR"({"growth_objective": {"primary_metric_key": "Signups"}})"_s),
        row({metric(u"mrr"_s, true), metric(u" SIGNUPS"_s, true)}, u"MRR"_s, u" signups\n"_s), u"mrr "_s);
    EXPECT_TRUE(covered.uncoveredMetricKeys.isEmpty());
    EXPECT_TRUE(covered.hasCanonicalFigures);
    // With nothing uncovered and figures of its own, the project never needs the second read.
    EXPECT_FALSE(covered.needsMetricEvents(snapshotWith({u"other"_s})));
    EXPECT_FALSE(covered.needsMetricEvents(PelorinProjectLiveSnapshot{}));

    // Metrics without current data and the row's own keys ask for figures; empty keys are dropped.
    const ProjectLiveDataRequest partial = ProjectLiveDataRequest::make(
        project(), row({metric(u"mrr"_s, true), metric(u"Churn"_s, false), metric(u"  "_s, false)}, u"trials"_s),
        std::nullopt);
    // mrr has current data and drops out; Churn is listed without current data, trials is the
    // row's primary key with no metric behind it, and the blank key vanishes.
    EXPECT_EQ(partial.uncoveredMetricKeys, (QSet<QString>{u"churn"_s, u"trials"_s}));
    EXPECT_EQ(partial.preferredMetricKey, std::nullopt);
    EXPECT_TRUE(partial.hasCanonicalFigures);

    // A row whose metrics all lack current data has no canonical figures.
    const ProjectLiveDataRequest stale =
        ProjectLiveDataRequest::make(project(), row({metric(u"mrr"_s, false)}), std::nullopt);
    EXPECT_FALSE(stale.hasCanonicalFigures);
    EXPECT_EQ(stale.uncoveredMetricKeys, QSet<QString>{u"mrr"_s});
}

TEST(ProjectLiveDataRequest, MetricEventsAreReadOnlyWhenTheSnapshotLeavesAFigureUncovered)
{
    struct Case
    {
        QStringList snapshotKeys;
        QSet<QString> uncovered;
        bool hasCanonicalFigures;
        bool needsEvents;
    };
    // If the snapshot names no key, hasCanonicalFigures decides: without such figures events are
    // read, with them not, even though mrr is uncovered. If it names keys, events are read when an
    // uncovered key is missing among them: mrr alone leaves signups open, while mrr and signups
    // together, in any case or spacing, leave nothing.
    const Case cases[] = {
        {{}, {}, false, true},
        {{}, {u"mrr"_s}, true, false},
        {{u"  "_s}, {u"mrr"_s}, false, true},
        {{u" MRR"_s, u"signups"_s}, {u"mrr"_s, u"signups"_s}, false, false},
        {{u"mrr"_s}, {u"mrr"_s, u"signups"_s}, true, true},
        {{u"mrr"_s}, {}, false, false},
    };
    for (const Case& c : cases) {
        ProjectLiveDataRequest request;
        request.uncoveredMetricKeys = c.uncovered;
        request.hasCanonicalFigures = c.hasCanonicalFigures;
        EXPECT_EQ(request.needsMetricEvents(snapshotWith(c.snapshotKeys)), c.needsEvents)
            << c.snapshotKeys.join(u',').toStdString() << " / " << c.uncovered.size() << " uncovered";
    }
}
