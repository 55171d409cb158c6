#include "app/RefreshPipeline.h"

#include <functional>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

PelorinProject project(const QString& id, const QString& name)
{
    PelorinProject project;
    project.id = id;
    project.name = name;
    project.defaultCurrency = u"USD"_s;
    return project;
}

PortfolioMetric metric(const QString& key, double value, bool current, qint64 updatedAt = 0)
{
    PortfolioMetric metric;
    metric.metricKey = key;
    metric.value = value;
    metric.currentDataAvailable = current;
    metric.updatedAt = updatedAt;
    return metric;
}

PortfolioProject row(const QString& id, std::optional<bool> stale, QList<PortfolioMetric> metrics = {})
{
    PortfolioProject row;
    row.projectID = id;
    row.primaryMetricKey = u"visitors"_s;
    row.metrics = std::move(metrics);
    if (stale) {
        row.readModel = PortfolioProjectReadModelStatus{*stale, 1};
    }
    return row;
}

ProjectLiveData live(double visitors, int alerts = 0)
{
    ProjectLiveData data;
    data.metrics = {metric(u"visitors"_s, visitors, true, 1000 + qint64(visitors)), metric(u"orders"_s, 2, true)};
    data.counts.openAlerts = alerts;
    for (int i = 0; i < alerts; ++i) {
        PelorinAlert alert;
        alert.id = u"alert-"_s + QString::number(i);
        alert.title = u"Checkout errors"_s;
        data.alerts.append(alert);
    }
    return data;
}

PortfolioSummary portfolio(QList<PortfolioProject> rows)
{
    PortfolioSummary summary;
    summary.asOf = 1'700'000'000'000;
    summary.range.key = u"30d"_s;
    summary.projects = std::move(rows);
    return summary;
}

QList<PelorinProject> listed()
{
    // Service order; the dashboard sorts by name. "d" is not watched; "e" has no portfolio row.
    return {project(u"c"_s, u"Gamma"_s), project(u"a"_s, u"alpha"_s), project(u"b"_s, u"Beta"_s),
            project(u"d"_s, u"Delta"_s), project(u"e"_s, u"Epsilon"_s)};
}

PortfolioSummary firstPortfolio()
{
    // "a" is listed twice: its first row counts. "b" is built, "c" stale, "d" without a read model.
    return portfolio({row(u"a"_s, false, {metric(u"visitors"_s, 5, false)}), row(u"b"_s, false),
                      row(u"c"_s, true, {metric(u"visitors"_s, 7, true)}), row(u"a"_s, true), row(u"d"_s, {})});
}

const QSet<QString> watched = {u"a"_s, u"b"_s, u"c"_s, u"e"_s};

} // namespace

// A publish after one project's live data changes only that project's entry, in place; whatever
// came in between, the published dashboard is the one a full assembly of the inputs gives.
TEST(RefreshPipeline, APublishedDashboardEqualsTheFullAssemblyAfterEveryChange)
{
    RefreshPipeline pipeline;
    EXPECT_FALSE(pipeline.publishSnapshot()) << "nothing before a portfolio";
    EXPECT_FALSE(pipeline.snapshot());

    struct Step
    {
        const char* what;
        std::function<void(RefreshPipeline&)> change;
        // Only live data came since the last publish: the entries change where they are.
        bool inPlace;
    };
    const QList<Step> steps = {
        {"a read", [](RefreshPipeline& p) { p.takeRead(listed(), firstPortfolio(), watched); }, false},
        {"live data of a project with a stale row", [](RefreshPipeline& p) { p.takeLiveData(u"c"_s, live(3)); }, true},
        {"live data of a project listed twice in the portfolio",
         [](RefreshPipeline& p) { p.takeLiveData(u"a"_s, live(4, 2)); }, true},
        {"live data of a project without a row", [](RefreshPipeline& p) { p.takeLiveData(u"e"_s, live(1)); }, true},
        {"two projects' live data before one publish",
         [](RefreshPipeline& p) {
             p.takeLiveData(u"b"_s, live(9, 1));
             p.takeLiveData(u"a"_s, live(6));
         },
         true},
        {"live data of a project not on the dashboard", [](RefreshPipeline& p) { p.takeLiveData(u"d"_s, live(8)); },
         true},
        {"a follow-up portfolio",
         [](RefreshPipeline& p) {
             p.takePortfolio(portfolio({row(u"a"_s, false), row(u"b"_s, true), row(u"c"_s, false)}));
         },
         false},
        {"new live data after it", [](RefreshPipeline& p) { p.takeLiveData(u"b"_s, live(10)); }, true},
        {"live data dropped for another range", [](RefreshPipeline& p) { p.dropLiveData(); }, false},
        {"a project's live data again", [](RefreshPipeline& p) { p.takeLiveData(u"c"_s, live(11)); }, true},
        {"a read with one project gone and another unwatched",
         [](RefreshPipeline& p) {
             QList<PelorinProject> projects = listed();
             projects.removeAt(0);
             p.takeRead(projects, firstPortfolio(), {u"a"_s, u"e"_s});
         },
         false},
        {"live data after the read", [](RefreshPipeline& p) { p.takeLiveData(u"e"_s, live(12, 3)); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const QList<ProjectDashboard>* before = pipeline.snapshot() ? &pipeline.snapshot()->projects : nullptr;
        const ProjectDashboard* firstEntry = before ? before->constData() : nullptr;
        step.change(pipeline);
        ASSERT_TRUE(pipeline.publishSnapshot());
        ASSERT_TRUE(pipeline.snapshot());
        EXPECT_EQ(*pipeline.snapshot(), *pipeline.assembleSnapshot());
        if (step.inPlace) {
            EXPECT_EQ(pipeline.snapshot()->projects.constData(), firstEntry) << "assembled again in full";
        }
        for (const ProjectDashboard& entry : pipeline.snapshot()->projects) {
            EXPECT_EQ(pipeline.snapshotEntry(entry.id()), &entry);
        }
        EXPECT_EQ(pipeline.snapshotEntry(u"d"_s), nullptr);
    }
}

TEST(RefreshPipeline, AProjectListedTwiceOrAShownSnapshotIsAssembledInFull)
{
    RefreshPipeline pipeline;
    QList<PelorinProject> projects = listed();
    projects.append(project(u"b"_s, u"Beta again"_s));
    pipeline.takeRead(projects, firstPortfolio(), watched);
    ASSERT_TRUE(pipeline.publishSnapshot());
    pipeline.takeLiveData(u"b"_s, live(2, 1));
    ASSERT_TRUE(pipeline.publishSnapshot());
    EXPECT_EQ(*pipeline.snapshot(), *pipeline.assembleSnapshot());
    EXPECT_EQ(pipeline.snapshotEntry(u"b"_s)->project.name, u"Beta"_s) << "the first entry";

    // A snapshot shown as it is (a preview) is replaced in full by the next publish.
    DashboardSnapshot shown;
    shown.projects = {ProjectDashboard{.project = project(u"x"_s, u"Shown"_s)}};
    pipeline.showSnapshot(shown);
    EXPECT_EQ(pipeline.snapshotEntry(u"x"_s), &pipeline.snapshot()->projects.at(0));
    pipeline.takeLiveData(u"a"_s, live(3));
    ASSERT_TRUE(pipeline.publishSnapshot());
    EXPECT_EQ(*pipeline.snapshot(), *pipeline.assembleSnapshot());
    EXPECT_EQ(pipeline.snapshotEntry(u"x"_s), nullptr);

    pipeline.showSnapshot(std::nullopt);
    EXPECT_EQ(pipeline.snapshotEntry(u"a"_s), nullptr);
}
