/*
 * Checks that the project pane's rows and its watch-all switch write to the stored preferences,
 * and that the rows and captions follow the model. Tests of row operations start a model against a
 * served dashboard with two projects, while those of captions and figures show a preview state
 * built by hand. Opening the pane comes last, once the model has its projects. One test moves
 * through three panes of the same window, to check that a save from one keeps what was written
 * elsewhere.
 */
#include "settings/ProjectSettingsPane.h"

#include "settings/GeneralSettingsPane.h"
#include "settings/NotificationSettingsPane.h"
#include "settings/ProjectSettingsRow.h"
#include "settings/SettingsCaption.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsSwitch.h"

#include <QComboBox>
#include <QMenu>
#include <QToolButton>

namespace pelorin::test {
namespace {

class ProjectSettingsPaneTest : public SettingsFixture
{
protected:
    ProjectSettingsPane& openProjects()
    {
        openOn(SettingsView::Pane::projects);
        return *window->view()->projectsPane();
    }

    // Signed in against the service with two projects; only chosen projects are watched.
    ProjectSettingsPane& startWithTwoProjects()
    {
        // The projects are served before the model starts, so that they are there for it to load.
        serveDashboard(
            {{QStringLiteral("p1"), QStringLiteral("Alpha")}, {QStringLiteral("p2"), QStringLiteral("Beta")}});
        AppPreferences preferences = this->preferences();
        // With watch-all on, the rows' own switches would be locked, and the tests could not
        // change one project alone.
        preferences.watchAllProjects = false;
        preferences.watchedProjectIDs = {QStringLiteral("p1")};
        startModel(preferences);
        return openProjects();
    }

    // A metric marked as having current data, with the key as its only other content.
    static PortfolioMetric metric(const QString& key)
    {
        PortfolioMetric m;
        m.metricKey = key;
        m.currentDataAvailable = true;
        return m;
    }
};

TEST_F(ProjectSettingsPaneTest, EveryRowOperationReachesTheStoredRecord)
{
    ProjectSettingsPane& pane = startWithTwoProjects();
    // The rows are looked up by project ID and used without a null check below, so the test stops
    // here if one is missing.
    ASSERT_EQ(pane.rows().size(), 2);
    ProjectSettingsRow* alpha = pane.row(QStringLiteral("p1"));
    ProjectSettingsRow* beta = pane.row(QStringLiteral("p2"));
    EXPECT_EQ(alpha->watchSwitch()->text(), QStringLiteral("Alpha"));
    EXPECT_TRUE(alpha->watchSwitch()->isChecked());
    EXPECT_FALSE(beta->watchSwitch()->isChecked());
    EXPECT_TRUE(beta->watchSwitch()->isEnabled());

    beta->watchSwitch()->click();
    waitForIdle();
    // The preferences began with p1 alone; Beta's switch adds p2 and must keep p1.
    EXPECT_EQ(stored().watchedProjectIDs, (QSet<QString>{QStringLiteral("p1"), QStringLiteral("p2")}));

    alpha->pinButton()->click();
    drainEvents();
    EXPECT_EQ(stored().pinnedProjectIDs, QStringList{QStringLiteral("p1")});
    // The tooltip names what the next click does, not the present state, so it changes with each
    // click.
    EXPECT_EQ(alpha->pinButton()->toolTip(), QStringLiteral("Unpin from the panel"));
    alpha->pinButton()->click();
    drainEvents();
    EXPECT_TRUE(stored().pinnedProjectIDs.isEmpty());
    EXPECT_EQ(alpha->pinButton()->toolTip(), QStringLiteral("Pin to the panel"));

    // Read before any move, as the starting point for the two checks below. The test gives no
    // order itself, so the record must already list both projects.
    const QStringList order = stored().projectOrder;
    ASSERT_EQ(order, (QStringList{QStringLiteral("p1"), QStringLiteral("p2")}));
    alpha->moveUpButton()->click();
    drainEvents();
    EXPECT_EQ(stored().projectOrder, order) << "the first project cannot move up";
    alpha->moveDownButton()->click();
    drainEvents();
    // One step down swaps Alpha with its neighbour: p1, p2 becomes p2, p1. The row pointers taken
    // at the start stay in use after this, so the test relies on the rows outliving a reorder.
    EXPECT_EQ(stored().projectOrder, (QStringList{QStringLiteral("p2"), QStringLiteral("p1")}));

    // On this button the text gives the present state and the tooltip the action: "Muted" goes
    // with "Notify about this project again".
    EXPECT_EQ(beta->muteButton()->text(), QStringLiteral("Notifies"));
    beta->muteButton()->click();
    drainEvents();
    EXPECT_EQ(stored().mutedNotificationProjectIDs, QSet<QString>{QStringLiteral("p2")});
    EXPECT_EQ(beta->muteButton()->text(), QStringLiteral("Muted"));
    EXPECT_EQ(beta->muteButton()->toolTip(), QStringLiteral("Notify about this project again"));
    beta->muteButton()->click();
    drainEvents();
    EXPECT_TRUE(stored().mutedNotificationProjectIDs.isEmpty());
}

TEST_F(ProjectSettingsPaneTest, AMuteWrittenByANotificationSurvivesASaveFromAnyPane)
{
    ProjectSettingsPane& pane = startWithTwoProjects();
    // The notification's "Mute project" action goes through the model, the muted set's one writer.
    model->setProjectNotificationsMuted(true, QStringLiteral("p1"));
    drainEvents();
    // The row made no change itself; its label has to follow the model.
    EXPECT_EQ(pane.row(QStringLiteral("p1"))->muteButton()->text(), QStringLiteral("Muted"));

    // Any save will do here. A pane that wrote back a copy of the preferences taken before the
    // mute would drop p1 from the muted set.
    pane.row(QStringLiteral("p2"))->pinButton()->click();
    drainEvents();
    EXPECT_TRUE(stored().mutedNotificationProjectIDs.contains(QStringLiteral("p1")));

    window->view()->setPane(SettingsView::Pane::general);
    QComboBox* mode = window->view()->generalPane()->menuBarPicker();
    // The entry at index 1 is stored as "objective". activated() is sent by hand because setting
    // the index in code does not emit it.
    mode->setCurrentIndex(1);
    Q_EMIT mode->activated(1);
    drainEvents();
    EXPECT_EQ(stored().menuBarDisplay, QStringLiteral("objective"));
    EXPECT_TRUE(stored().mutedNotificationProjectIDs.contains(QStringLiteral("p1")));

    window->view()->setPane(SettingsView::Pane::notifications);
    // This save goes by way of the permission request, and it too must keep the mute.
    window->view()->notificationsPane()->enabledSwitch()->click();
    drainEvents();
    EXPECT_TRUE(stored().notificationsEnabled);
    EXPECT_TRUE(stored().mutedNotificationProjectIDs.contains(QStringLiteral("p1")));
}

TEST_F(ProjectSettingsPaneTest, WatchingAllTurnsEveryRowOnAndLocksOnlyTheSwitches)
{
    ProjectSettingsPane& pane = startWithTwoProjects();
    pane.watchAllSwitch()->click();
    waitForIdle();
    EXPECT_TRUE(stored().watchAllProjects);
    for (ProjectSettingsRow* row : pane.rows()) {
        // Beta was not among the watched projects, so its switch shows watch-all and not its own
        // entry.
        EXPECT_TRUE(row->watchSwitch()->isChecked());
        EXPECT_FALSE(row->watchSwitch()->isEnabled());
        EXPECT_TRUE(row->pinButton()->isEnabled());
        // Holds for the last row as well: the button stays enabled though there is nothing below
        // to move to.
        EXPECT_TRUE(row->moveDownButton()->isEnabled());
        EXPECT_TRUE(row->muteButton()->isEnabled());
    }
    EXPECT_TRUE(pane.footer()->isVisible());
    EXPECT_FALSE(pane.emptyCaptionLabel()->isVisible());
}

TEST_F(ProjectSettingsPaneTest, WithoutProjectsTheCaptionSaysWhy)
{
    previewModel(signedOut());
    ProjectSettingsPane& pane = openProjects();
    EXPECT_TRUE(pane.rows().isEmpty());
    EXPECT_TRUE(pane.emptyCaptionLabel()->isVisible());
    EXPECT_EQ(pane.emptyCaptionLabel()->text(), QStringLiteral("Sign in under Account to choose projects."));
    EXPECT_FALSE(pane.footer()->isVisible());

    // This state has no projects either, but the reason differs, so the caption must change while
    // the pane is open.
    model->showPreviewState(AppModel::PreviewState{});
    drainEvents();
    EXPECT_EQ(pane.emptyCaptionLabel()->text(), QStringLiteral("Projects appear here after the first refresh."));
}

TEST_F(ProjectSettingsPaneTest, ChoosingAFigureStoresItAndRelabelsTheMenu)
{
    PelorinProject alpha;
    alpha.id = QStringLiteral("p1");
    alpha.name = QStringLiteral("Alpha");
    PelorinProject beta;
    beta.id = QStringLiteral("p2");
    beta.name = QStringLiteral("Beta");
    ProjectDashboard dashboard;
    dashboard.project = alpha;
    PortfolioProject row;
    // Only Alpha gets a dashboard entry with figures. Beta is merely available, which sets the two
    // rows apart below.
    row.projectID = alpha.id;
    // No preferred figure is set by the test, so the primary one is what the button should name at
    // first.
    row.primaryMetricKey = QStringLiteral("signup_rate");
    row.metrics = {metric(QStringLiteral("signup_rate")), metric(QStringLiteral("mrr_total"))};
    dashboard.portfolio = row;
    AppModel::PreviewState state;
    state.availableProjects = {alpha, beta};
    state.snapshot = DashboardSnapshot{};
    state.snapshot->projects = {dashboard};
    previewModel(state);
    ProjectSettingsPane& pane = openProjects();

    // Beta is not on the dashboard: its second row holds only the mute button.
    EXPECT_FALSE(pane.row(QStringLiteral("p2"))->figureButton()->isVisible());
    EXPECT_TRUE(pane.row(QStringLiteral("p2"))->muteButton()->isVisible());

    QToolButton* figure = pane.row(QStringLiteral("p1"))->figureButton();
    ASSERT_TRUE(figure->isVisible());
    // The title is made from the key: underscores become spaces and each word gets a capital, so
    // "mrr_total" reads "Mrr Total", not "MRR Total".
    EXPECT_EQ(figure->text(), QStringLiteral("Signup Rate"));
    EXPECT_EQ(figure->toolTip(), QStringLiteral("The figure this project shows"));
    const QList<QAction*> choices = figure->menu()->actions();
    // Guards the at(1) below. The choices come in the order of the metrics, so index 1 is
    // mrr_total.
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices.at(1)->text(), QStringLiteral("Mrr Total"));
    choices.at(1)->trigger();
    drainEvents();
    // The choice is kept under the project's ID, so each project can have its own.
    EXPECT_EQ(stored().preferredMetricKeys.value(QStringLiteral("p1")), QStringLiteral("mrr_total"));
    // The row is looked up again rather than read through the earlier pointer, so the check does
    // not depend on the button surviving the change.
    EXPECT_EQ(pane.row(QStringLiteral("p1"))->figureButton()->text(), QStringLiteral("Mrr Total"));
}

} // namespace
} // namespace pelorin::test
