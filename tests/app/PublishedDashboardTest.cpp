/*
 * Checks that a dashboard published step by step equals one assembled afresh from the same inputs.
 * Small builders make projects, portfolio rows and live data; a read, a portfolio or live data
 * goes into a PublishedDashboard, publishSnapshot() brings the snapshot up to date, and
 * assembleSnapshot() gives the value to compare with. The addresses of the entry list and of its
 * entries are compared too, to tell an update in place from a new list and to check that the
 * lookup by id points into the published one.
 */
#include "app/PublishedDashboard.h"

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

// Without a value in stale the row gets no read model at all, a third case beside a fresh and a
// stale one.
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
    // The count and the list of alerts are kept equal: live(4, 2) gives a count of 2 and the ids
    // alert-0 and alert-1.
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
TEST(PublishedDashboard, APublishedDashboardEqualsTheFullAssemblyAfterEveryChange)
{
    PublishedDashboard dashboard;
    EXPECT_FALSE(dashboard.publishSnapshot()) << "nothing before a portfolio";
    EXPECT_FALSE(dashboard.snapshot());

    struct Step
    {
        const char* what;
        std::function<void(PublishedDashboard&)> change;
        // Only live data came since the last publish: the entries change where they are.
        bool inPlace;
    };
    const QList<Step> steps = {
        {"a read", [](PublishedDashboard& p) { p.takeRead(listed(), firstPortfolio(), watched); }, false},
        {"live data of a project with a stale row", [](PublishedDashboard& p) { p.takeLiveData(u"c"_s, live(3)); },
         true},
        {"live data of a project listed twice in the portfolio",
         [](PublishedDashboard& p) { p.takeLiveData(u"a"_s, live(4, 2)); }, true},
        {"live data of a project without a row", [](PublishedDashboard& p) { p.takeLiveData(u"e"_s, live(1)); }, true},
        {"two projects' live data before one publish",
         [](PublishedDashboard& p) {
             // b gets its first live data and a its second, now without the two alerts of live(4,
             // 2), so one publish has two entries to change.
             p.takeLiveData(u"b"_s, live(9, 1));
             p.takeLiveData(u"a"_s, live(6));
         },
         true},
        {"live data of a project not on the dashboard", [](PublishedDashboard& p) { p.takeLiveData(u"d"_s, live(8)); },
         true},
        {"a follow-up portfolio",
         [](PublishedDashboard& p) {
             // The stale flags of b and c swap against the first portfolio, and e still has no
             // row.
             p.takePortfolio(portfolio({row(u"a"_s, false), row(u"b"_s, true), row(u"c"_s, false)}));
         },
         false},
        {"new live data after it", [](PublishedDashboard& p) { p.takeLiveData(u"b"_s, live(10)); }, true},
        {"live data dropped for another range", [](PublishedDashboard& p) { p.dropLiveData(); }, false},
        {"a project's live data again", [](PublishedDashboard& p) { p.takeLiveData(u"c"_s, live(11)); }, true},
        {"a read with one project gone and another unwatched",
         [](PublishedDashboard& p) {
             // Index 0 is c, by the service's order; with b no longer watched, a and e are left.
             QList<PelorinProject> projects = listed();
             projects.removeAt(0);
             p.takeRead(projects, firstPortfolio(), {u"a"_s, u"e"_s});
         },
         false},
        {"live data after the read", [](PublishedDashboard& p) { p.takeLiveData(u"e"_s, live(12, 3)); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Taken before the change and only compared later, never read through: a publish that
        // assembles a new list may free the old storage. It is null before the first publish,
        // whose step is not in place.
        const QList<ProjectDashboard>* before = dashboard.snapshot() ? &dashboard.snapshot()->projects : nullptr;
        const ProjectDashboard* firstEntry = before ? before->constData() : nullptr;
        step.change(dashboard);
        ASSERT_TRUE(dashboard.publishSnapshot());
        ASSERT_TRUE(dashboard.snapshot());
        EXPECT_EQ(*dashboard.snapshot(), *dashboard.assembleSnapshot());
        if (step.inPlace) {
            EXPECT_EQ(dashboard.snapshot()->projects.constData(), firstEntry) << "assembled again in full";
        }
        for (const ProjectDashboard& entry : dashboard.snapshot()->projects) {
            // The lookup must return the element of the published list itself; an equal copy or a
            // pointer into an earlier list fails here.
            EXPECT_EQ(dashboard.snapshotEntry(entry.id()), &entry);
        }
        // d is listed and has a row in the first portfolio but is in neither watched set, so it
        // gets no entry, not even after its live data came.
        EXPECT_EQ(dashboard.snapshotEntry(u"d"_s), nullptr);
    }
}

TEST(PublishedDashboard, AProjectListedTwiceOrAShownSnapshotIsAssembledInFull)
{
    PublishedDashboard dashboard;
    QList<PelorinProject> projects = listed();
    // Two listed projects now share the id b, so live data for b concerns both, and a lookup by id
    // has to pick one.
    projects.append(project(u"b"_s, u"Beta again"_s));
    dashboard.takeRead(projects, firstPortfolio(), watched);
    ASSERT_TRUE(dashboard.publishSnapshot());
    dashboard.takeLiveData(u"b"_s, live(2, 1));
    ASSERT_TRUE(dashboard.publishSnapshot());
    EXPECT_EQ(*dashboard.snapshot(), *dashboard.assembleSnapshot());
    EXPECT_EQ(dashboard.snapshotEntry(u"b"_s)->project.name, u"Beta"_s) << "the first entry";

    // A snapshot shown as it is (a preview) is replaced in full by the next publish.
    DashboardSnapshot shown;
    // x is in no read and in no portfolio, so a full assembly cannot contain it.
    shown.projects = {ProjectDashboard{.project = project(u"x"_s, u"Shown"_s)}};
    dashboard.showSnapshot(shown);
    EXPECT_EQ(dashboard.snapshotEntry(u"x"_s), &dashboard.snapshot()->projects.at(0));
    dashboard.takeLiveData(u"a"_s, live(3));
    ASSERT_TRUE(dashboard.publishSnapshot());
    EXPECT_EQ(*dashboard.snapshot(), *dashboard.assembleSnapshot());
    EXPECT_EQ(dashboard.snapshotEntry(u"x"_s), nullptr);

    // Taking the snapshot away must also empty the lookup: a was an entry of the one just
    // published, and a pointer to it would outlive its list.
    dashboard.showSnapshot(std::nullopt);
    EXPECT_EQ(dashboard.snapshotEntry(u"a"_s), nullptr);
}
