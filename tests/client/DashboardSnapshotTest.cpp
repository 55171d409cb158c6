/*
 * Checks how DashboardSnapshot::assemble joins projects, portfolio rows, alerts and live-data ids
 * into one filtered, sorted result. The builders in the unnamed namespace fill only the fields a
 * case needs, and idsOf reduces a result to its project ids, so membership and order are compared
 * in one step. Each call passes its locale, so the expected order does not depend on the machine's
 * settings.
 */
#include "client/DashboardSnapshot.h"

#include "client/PortfolioSummary.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

const QLocale enUS(QLocale::English, QLocale::UnitedStates);

PelorinProject project(const char* id, const char* name)
{
    return {.id = QString::fromUtf8(id), .name = QString::fromUtf8(name)};
}

// An empty stale leaves readModel unset, which is a different input from a read model that says
// false. A null primaryKey likewise leaves the metric key unset.
PortfolioProject row(const char* id, std::optional<bool> stale, const char* primaryKey = nullptr)
{
    PortfolioProject r{.projectID = QString::fromUtf8(id)};
    if (stale) {
        r.readModel = PortfolioProjectReadModelStatus{*stale, 1};
    }
    if (primaryKey) {
        r.primaryMetricKey = QString::fromUtf8(primaryKey);
    }
    return r;
}

QStringList idsOf(const DashboardSnapshot& snapshot)
{
    QStringList ids;
    for (const ProjectDashboard& dashboard : snapshot.projects) {
        ids.append(dashboard.id());
    }
    return ids;
}

QSet<QString> ids(std::initializer_list<const char*> list)
{
    QSet<QString> set;
    for (const char* id : list) {
        set.insert(QString::fromUtf8(id));
    }
    return set;
}

} // namespace

TEST(DashboardSnapshot, AssemblesTheIncludedProjects)
{
    PortfolioSummary portfolio{.asOf = 1718000000123, .range = {u"30d"_s, 0, 0}};
    portfolio.readModel = PortfolioReadModelStatus{0, 5, true}; // plays no part in staleness
    // p1 comes twice, and its second row is stale with another key. Taking that row would change
    // primaryMetricKey and also turn readModelIsStale true, because p1 has no live data.
    portfolio.projects = {row("p1", false, "first"), row("p2", false), row("p1", true, "second")};
    const QList<PelorinProject> projects = {project("p1", "One"), project("p2", "Two"), project("p3", "Three")};
    const PelorinAlert alert{.id = u"a1"_s, .projectID = u"p2"_s, .status = u"open"_s};

    // p9 is included but has no project, and p3 has a project and an alert but is not included, so
    // neither may appear.
    const DashboardSnapshot snapshot = DashboardSnapshot::assemble(
        projects, portfolio, {{u"p2"_s, {alert}}, {u"p3"_s, {alert}}}, ids({"p1", "p2", "p9"}), ids({"p2"}), enUS);
    EXPECT_EQ(idsOf(snapshot), (QStringList{u"p1"_s, u"p2"_s}));
    EXPECT_EQ(snapshot.rangeKey, u"30d"_s);
    EXPECT_EQ(snapshot.asOf, QDateTime::fromMSecsSinceEpoch(1718000000123, Qt::UTC));
    EXPECT_FALSE(snapshot.readModelIsStale);

    const ProjectDashboard& one = snapshot.projects[0];
    EXPECT_EQ(one.project, projects[0]);
    ASSERT_TRUE(one.portfolio);
    EXPECT_EQ(one.portfolio->primaryMetricKey, u"first"_s) << "the first row of a repeated id is used";
    EXPECT_TRUE(one.alerts.isEmpty());
    EXPECT_FALSE(one.liveDataLoaded);
    EXPECT_EQ(snapshot.projects[1].alerts, QList<PelorinAlert>{alert});
    EXPECT_TRUE(snapshot.projects[1].liveDataLoaded);

    // With nothing included, the stale p1 row has no project to count for.
    const DashboardSnapshot none = DashboardSnapshot::assemble(projects, portfolio, {}, {}, {}, enUS);
    EXPECT_TRUE(none.projects.isEmpty());
    EXPECT_FALSE(none.readModelIsStale);
}

TEST(DashboardSnapshot, SortsByNameIgnoringCaseAndKeepsTheServiceOrderOfEqualNames)
{
    // The ids follow the input order, so the expected 2, 3, 4 shows that the three spellings of
    // alpha were not reordered.
    const QList<PelorinProject> projects = {project("1", "beta"),  project("2", "Alpha"), project("3", "alpha"),
                                            project("4", "ALPHA"), project("5", "Äpfel"), project("6", "Zeta")};
    const QSet<QString> all = ids({"1", "2", "3", "4", "5", "6"});
    const DashboardSnapshot snapshot = DashboardSnapshot::assemble(projects, {}, {}, all, {}, enUS);
    EXPECT_EQ(idsOf(snapshot), (QStringList{u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"1"_s, u"6"_s}));

    // The same names in another order keep that order among the equal ones.
    const QList<PelorinProject> reordered = {project("3", "alpha"), project("1", "beta"), project("4", "ALPHA"),
                                             project("2", "Alpha")};
    // The set still names 5 and 6, which this list lacks; they add nothing.
    EXPECT_EQ(idsOf(DashboardSnapshot::assemble(reordered, {}, {}, all, {}, enUS)),
              (QStringList{u"3"_s, u"4"_s, u"2"_s, u"1"_s}));

    // In Swedish, Ä sorts after Z.
    const QLocale svSE(QLocale::Swedish, QLocale::Sweden);
    EXPECT_EQ(idsOf(DashboardSnapshot::assemble({project("5", "Äpfel"), project("6", "Zeta")}, {}, {}, all, {}, svSE)),
              (QStringList{u"6"_s, u"5"_s}));
}

TEST(DashboardSnapshot, ReadModelIsStaleOnlyForProjectsWithoutLiveData)
{
    struct Case
    {
        std::optional<std::optional<bool>> rowStale; // outer nullopt: no portfolio row
        bool liveData;
        bool expected;
    };
    // Without live data, only a row that says false avoids staleness; with live data, even a stale
    // row does not count. The inner optional is spelled out as std::optional<bool>() because
    // std::nullopt would empty the outer one and mean no row.
    const Case cases[] = {
        {std::nullopt, false, true},
        {std::nullopt, true, false},
        {std::optional<bool>(), false, true}, // a row without a read model
        {std::optional<bool>(), true, false},
        {true, false, true},
        {true, true, false},
        {false, false, false},
    };
    for (const Case& c : cases) {
        PortfolioSummary portfolio;
        if (c.rowStale) {
            portfolio.projects = {row("p1", *c.rowStale)};
        }
        // p2 has neither a row nor live data but is not included. If it were examined, the cases
        // that expect false would fail.
        const DashboardSnapshot snapshot =
            DashboardSnapshot::assemble({project("p1", "One"), project("p2", "Two")}, portfolio, {}, ids({"p1"}),
                                        c.liveData ? ids({"p1"}) : QSet<QString>(), enUS);
        EXPECT_EQ(snapshot.readModelIsStale, c.expected)
            << "row "
            << (c.rowStale ? (c.rowStale->has_value() ? (**c.rowStale ? "stale" : "settled") : "no model") : "absent")
            << (c.liveData ? ", live" : "");
    }
}
