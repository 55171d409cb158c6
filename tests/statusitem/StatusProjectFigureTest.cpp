/*
 * Checks how a dashboard project is turned into a short figure with a name, badge, label, value
 * and direction. The helpers build the input by hand: metric() makes one metric, withChange() adds
 * a growth change to it, and project() wraps metrics into a dashboard project. The tests pass that
 * to StatusProjectFigure::make() or, inside a snapshot, to figures(). named() skips this path,
 * since a badge is derived from the name alone. Calls that take a locale get the same fixed one,
 * so the expected texts don't depend on the machine's settings.
 */
#include "statusitem/StatusProjectFigure.h"

#include "client/DashboardSnapshot.h"

#include <gtest/gtest.h>

using namespace pelorin;

namespace {

const QLocale english(QLocale::English, QLocale::UnitedStates);

// Without a label the definition is left as constructed, which is a different input from a
// definition whose label is blank.
PortfolioMetric metric(QString key, double value, std::optional<QString> label = {}, bool current = true)
{
    PortfolioMetric m;
    m.metricKey = std::move(key);
    m.value = value;
    m.currentDataAvailable = current;
    if (label) {
        m.definition = PortfolioKPIDefinition{label, std::nullopt, std::nullopt};
    }
    return m;
}

// Takes the metric by value, so the call can wrap metric() directly and a caller's own copy stays
// as it was.
PortfolioMetric withChange(PortfolioMetric m, QString state, double pct)
{
    GrowthChange change;
    change.state = std::move(state);
    change.pct = pct;
    m.growth = PortfolioGrowth{change, std::nullopt};
    return m;
}

// An empty metric list leaves the portfolio row out altogether, rather than giving a row that
// holds no metrics.
ProjectDashboard project(QString id, QString name, QList<PortfolioMetric> metrics)
{
    ProjectDashboard dashboard;
    // Copied rather than moved, because the portfolio row below needs the same id.
    dashboard.project.id = id;
    dashboard.project.name = std::move(name);
    dashboard.project.defaultCurrency = QStringLiteral("USD");
    if (!metrics.isEmpty()) {
        PortfolioProject row;
        row.projectID = id;
        row.metrics = std::move(metrics);
        dashboard.portfolio = row;
    }
    return dashboard;
}

StatusProjectFigure named(QString name)
{
    StatusProjectFigure f;
    f.name = std::move(name);
    return f;
}

} // namespace

TEST(StatusProjectFigure, BadgeIsTwoWholeCharacters)
{
    // Two words give their first characters, so "my-shop" becomes "MS"; a single word gives its
    // first two, so "Stripe" becomes "ST". Repeated spaces and hyphens add no empty words. In the
    // last case the expected badge keeps the accent as its own code point: QString compares code
    // units, so a composed letter would not match.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("Acme Labs"), QStringLiteral("AL")},
        {QStringLiteral("my-shop"), QStringLiteral("MS")},
        {QStringLiteral("Stripe"), QStringLiteral("ST")},
        {QString(), QString()},
        {QStringLiteral("x"), QStringLiteral("X")},
        {QStringLiteral("  north -- star  "), QStringLiteral("NS")},
        // A family emoji is several code points joined; a flag is two; an accent may be a second one.
        {QStringLiteral("👨‍👩‍👧 Family"), QStringLiteral("👨‍👩‍👧F")},
        {QStringLiteral("🇫🇷Paris"), QStringLiteral("🇫🇷P")},
        {QStringLiteral("e\u0301cole"), QStringLiteral("E\u0301C")},
    };
    for (const auto& [name, badge] : cases) {
        // EXPECT_EQ lets the loop go on after a failure, so the trace tells which name failed.
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(named(name).badge(), badge);
    }
}

TEST(StatusProjectFigure, FigureOfTheObjectiveMetric)
{
    // "MRR" stays an acronym, "Sign Ups" is lower-cased, a missing label falls back to the key's words.
    const auto mrr = StatusProjectFigure::make(project(QStringLiteral("a"), QStringLiteral("Acme"),
                                                       {metric(QStringLiteral("mrr"), 1200, QStringLiteral(" MRR "))}),
                                               std::nullopt, english);
    ASSERT_TRUE(mrr);
    // The label went in with a space on either side, so this also checks that it is trimmed.
    EXPECT_EQ(mrr->label, QStringLiteral("MRR"));
    EXPECT_EQ(mrr->name, QStringLiteral("Acme"));

    const auto signUps =
        StatusProjectFigure::make(project(QStringLiteral("a"), QStringLiteral("Acme"),
                                          {metric(QStringLiteral("sign_ups"), 42, QStringLiteral("Sign Ups"))}),
                                  std::nullopt, english);
    ASSERT_TRUE(signUps);
    EXPECT_EQ(signUps->label, QStringLiteral("sign ups"));
    EXPECT_EQ(signUps->value, QStringLiteral("42"));

    const auto unlabelled =
        StatusProjectFigure::make(project(QStringLiteral("a"), QStringLiteral("Acme"),
                                          {metric(QStringLiteral("page_views"), 5, QStringLiteral("  "))}),
                                  std::nullopt, english);
    ASSERT_TRUE(unlabelled);
    // The exact fallback words are left open: the label must not be blank and must already be
    // lower-case.
    EXPECT_FALSE(unlabelled->label.trimmed().isEmpty());
    EXPECT_EQ(unlabelled->label, unlabelled->label.toLower());

    // No metrics means no portfolio row, and the result is then no figure at all, not one with
    // empty texts.
    EXPECT_FALSE(
        StatusProjectFigure::make(project(QStringLiteral("a"), QStringLiteral("Acme"), {}), std::nullopt, english));
}

TEST(StatusProjectFigure, DirectionKeepsClearChangesAndDropsNeutralOnes)
{
    const auto clear =
        StatusProjectFigure::make(project(QStringLiteral("a"), QStringLiteral("Acme"),
                                          {withChange(metric(QStringLiteral("orders"), 10, QStringLiteral("Orders")),
                                                      QStringLiteral("clear"), 12)}),
                                  std::nullopt, english);
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->direction, QStringLiteral("▲ 12%"));

    const auto noise =
        StatusProjectFigure::make(project(QStringLiteral("a"), QStringLiteral("Acme"),
                                          {withChange(metric(QStringLiteral("orders"), 10, QStringLiteral("Orders")),
                                                      QStringLiteral("noise"), 2)}),
                                  std::nullopt, english);
    ASSERT_TRUE(noise);
    // The change is 2 percent, not zero, and still no direction is expected for this state.
    EXPECT_EQ(noise->direction, std::nullopt);

    // Without a growth change the plain delta against the previous period is told.
    PortfolioMetric compared = metric(QStringLiteral("orders"), 12, QStringLiteral("Orders"));
    // The three values agree with each other: from 10 to 12 is (12 - 10) / 10, or 20 percent.
    compared.comparisonAvailable = true;
    compared.previousValue = 10;
    compared.deltaPercent = 20;
    const auto delta = StatusProjectFigure::make(project(QStringLiteral("a"), QStringLiteral("Acme"), {compared}),
                                                 std::nullopt, english);
    ASSERT_TRUE(delta);
    ASSERT_TRUE(delta->direction);
    // Only the number is checked, so the wording around it may change without breaking this test.
    EXPECT_TRUE(delta->direction->contains(QStringLiteral("20"))) << delta->direction->toStdString();
}

TEST(StatusProjectFigure, FiguresFollowThePinsElseTheDisplayOrder)
{
    DashboardSnapshot snapshot;
    snapshot.projects = {
        project(QStringLiteral("a"), QStringLiteral("Alpha"),
                {metric(QStringLiteral("orders"), 1, QStringLiteral("Orders"))}),
        project(QStringLiteral("b"), QStringLiteral("Beta"), {}),
        project(QStringLiteral("c"), QStringLiteral("Gamma"),
                {metric(QStringLiteral("orders"), 3, QStringLiteral("Orders"))}),
        project(QStringLiteral("d"), QStringLiteral("Delta"),
                {metric(QStringLiteral("orders"), 4, QStringLiteral("Orders"))}),
    };
    const auto names = [](const QList<StatusProjectFigure>& figures) {
        QStringList result;
        for (const auto& f : figures) {
            result.append(f.name);
        }
        return result;
    };

    // Four pins: only the first three count, and the one without a metric gives no figure.
    const QStringList pins = {QStringLiteral("c"), QStringLiteral("gone"), QStringLiteral("b"), QStringLiteral("a"),
                              QStringLiteral("d")};
    // "gone" names no project and takes up no place, so c, b and a are the three that count. b
    // then drops out for lack of a metric, and d does not move up to replace it, which leaves
    // Gamma and Alpha.
    EXPECT_EQ(names(StatusProjectFigure::figures(snapshot, pins, {}, {}, english)),
              (QStringList{QStringLiteral("Gamma"), QStringLiteral("Alpha")}));

    // No pin on the dashboard: the display order decides.
    const QStringList order = {QStringLiteral("d"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")};
    // The order differs from the snapshot's own a, b, c, d, so a result that merely followed the
    // snapshot would fail here.
    EXPECT_EQ(names(StatusProjectFigure::figures(snapshot, {QStringLiteral("gone")}, order, {}, english)),
              (QStringList{QStringLiteral("Delta"), QStringLiteral("Alpha"), QStringLiteral("Gamma")}));

    // Pins and order can only pick from the snapshot's projects, so with none there the list is
    // empty.
    EXPECT_TRUE(StatusProjectFigure::figures(DashboardSnapshot{}, pins, order, {}, english).isEmpty());
}
