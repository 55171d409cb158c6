/*
 * Exercises the real settings window over a model on the scripted service: how it opens, comes to
 * the front, closes, picks its tab and lays out its panes. A test first puts the model into a
 * state with previewModel() and then calls open(), in that order, since the window is built on the
 * model. Both drain the event queue, so results can be read straight away. Delays run on the
 * fixture's virtual clock, which moves only when a test advances it.
 */
#include "settings/AccountSettingsPane.h"
#include "settings/BrowserSignInStatus.h"
#include "settings/GeneralSettingsPane.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsForm.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>

namespace pelorin::test {
namespace {

using Pane = SettingsView::Pane;

class SettingsWindowTest : public SettingsFixture
{
protected:
    // Whether the icon draws anything: a symbol missing from the resources renders blank.
    static bool hasInk(const QIcon& icon)
    {
        // One visible pixel is enough, so the search stops at the first. An icon without an image
        // gives a size of zero, the loops do not run, and the answer is false.
        const QImage image = icon.pixmap(16).toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) > 0) {
                    return true;
                }
            }
        }
        return false;
    }
};

TEST_F(SettingsWindowTest, OneWindowForEveryOpenBroughtForwardAndActive)
{
    previewModel();
    SettingsView& first = open();
    EXPECT_TRUE(first.isVisible());
    EXPECT_EQ(first.pane(), Pane::general);
    EXPECT_EQ(QApplication::activeWindow(), &first);
    EXPECT_TRUE(first.isActiveWindow());

    // Another window takes the focus first. Without this step the second open would find the
    // window already active and prove nothing about bringing it forward.
    QWidget other;
    other.show();
    other.activateWindow();
    drainEvents();
    ASSERT_EQ(QApplication::activeWindow(), &other);

    SettingsView& second = open();
    // The addresses are compared, so a second window that merely looks the same would fail.
    EXPECT_EQ(&second, &first);
    EXPECT_EQ(QApplication::activeWindow(), &first);
    EXPECT_EQ(first.objectName(), SettingsView::identifier());
}

TEST_F(SettingsWindowTest, ClosingHidesTheWindowAndTheAppKeepsRunning)
{
    previewModel();
    SettingsView& view = open();
    // QPointer turns null when its object is destroyed. That tells a window that was hidden from
    // one that was deleted, which a plain reference could not do.
    QPointer<SettingsView> alive(&view);
    // The spies have to exist before close(), or signals sent while closing would be missed.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    EXPECT_TRUE(view.close());
    drainEvents();
    EXPECT_TRUE(alive);
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(lastClosed.count(), 0);
    EXPECT_EQ(quitting.count(), 0);
    // The attribute is the reason no quit follows: Qt leaves windows without it out of account
    // when it decides whether the last one has closed.
    EXPECT_FALSE(view.testAttribute(Qt::WA_QuitOnClose));
    EXPECT_EQ(&open(), alive.data());
}

TEST_F(SettingsWindowTest, OpensOnAccountWhileSignInIsNeededAndKeepsATabWhileShown)
{
    previewModel(signedOut());
    ASSERT_TRUE(model->needsSignIn());
    SettingsView& view = open();
    EXPECT_EQ(view.pane(), Pane::account);

    // Signing in while the window shows Account leaves it there.
    AppModel::PreviewState signedIn;
    model->showPreviewState(signedIn);
    drainEvents();
    ASSERT_FALSE(model->needsSignIn());
    EXPECT_EQ(view.pane(), Pane::account);

    // An open while shown only brings it forward.
    view.setPane(Pane::projects);
    // No pane is named here, and the model no longer needs a sign-in, so choosing anew would give
    // General. That Projects stays shows that the choice is skipped for a visible window.
    open();
    EXPECT_EQ(view.pane(), Pane::projects);

    // Shown again from hidden, the pane is chosen anew.
    view.close();
    open();
    EXPECT_EQ(view.pane(), Pane::general);
    view.close();
    // The state changes while the window is hidden, so the following open has to ask the model
    // again rather than reuse the pane of the last time.
    model->showPreviewState(signedOut());
    open();
    EXPECT_EQ(view.pane(), Pane::account);
    // A pane asked for by name is shown in any case.
    open(Pane::notifications);
    EXPECT_EQ(view.pane(), Pane::notifications);
}

TEST_F(SettingsWindowTest, AnOpenRestoresAMinimisedWindow)
{
    previewModel();
    SettingsView& view = open();
    view.showMinimized();
    drainEvents();
    ASSERT_TRUE(view.isMinimized());
    // Projects is neither of the panes an open would choose by itself. Finding it afterwards shows
    // that a minimised window counts as shown and keeps its tab.
    view.setPane(Pane::projects);
    open();
    EXPECT_FALSE(view.isMinimized());
    EXPECT_EQ(view.pane(), Pane::projects);
}

TEST_F(SettingsWindowTest, TheSettleStepBringsTheWindowForwardAgainAfterAFifteenthOfASecond)
{
    previewModel();
    SettingsView& view = open();
    // Opening activates the window at once and also leaves a second activation waiting, for the
    // case that another window takes the focus in between.
    EXPECT_TRUE(window->settlePending());
    QWidget other;
    other.show();
    other.activateWindow();
    drainEvents();
    ASSERT_EQ(QApplication::activeWindow(), &other);

    // The two steps enclose the delay exactly: at 149 ms the other window still has the focus, and
    // one more makes the 150 ms at which the step runs. After that nothing is pending, so the
    // window does not take the focus again.
    time.advance(std::chrono::milliseconds(149));
    EXPECT_EQ(QApplication::activeWindow(), &other);
    time.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(QApplication::activeWindow(), &view);
    EXPECT_FALSE(window->settlePending());
}

TEST_F(SettingsWindowTest, TabsCarryTheirTitlesAndSymbolsAndTheWindowHasNoSaveButton)
{
    previewModel();
    SettingsView& view = open();
    QTabWidget* tabs = view.tabs();
    ASSERT_EQ(tabs->count(), 4);
    const QStringList titles = {QStringLiteral("General"), QStringLiteral("Notifications"), QStringLiteral("Projects"),
                                QStringLiteral("Account")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tabs->tabText(i), titles.at(i));
        EXPECT_TRUE(hasInk(tabs->tabIcon(i))) << titles.at(i).toStdString();
    }
    EXPECT_EQ(view.width(), SettingsView::fixedWidth);
    // The search goes through all levels below the window, so buttons inside the panes are covered
    // as well. A Cancel button is allowed only if it is the very one of the browser sign-in,
    // compared by address.
    for (QPushButton* button : view.findChildren<QPushButton*>()) {
        EXPECT_NE(button->text(), QStringLiteral("Save"));
        EXPECT_NE(button->text(), QStringLiteral("Apply"));
        if (button->text() == QStringLiteral("Cancel")) {
            EXPECT_EQ(button, view.accountPane()->signInStatus()->cancelButton()) << "only a sign-in is cancelled";
        }
    }
}

TEST_F(SettingsWindowTest, PanesAreAtLeastTheirHeightsAndScrollWhatDoesNotFit)
{
    previewModel();
    SettingsView& view = open();
    const std::pair<Pane, int> heights[] = {
        {Pane::general, 610}, {Pane::notifications, 620}, {Pane::projects, 520}, {Pane::account, 380}};
    for (const auto& [pane, height] : heights) {
        EXPECT_GE(view.paneWidget(pane)->fittingHeight(), height);
    }
    view.setPane(Pane::general);
    // General needs at least 610 in height, so 300 cannot hold it. The form must then offer a
    // range to scroll, which shows as a maximum above 0 once the layout has run.
    view.resize(SettingsView::fixedWidth, 300);
    drainEvents();
    SettingsForm* form = view.generalPane()->form();
    EXPECT_GT(form->verticalScrollBar()->maximum(), 0);
}

TEST_F(SettingsWindowTest, EveryTextNamesThePanelNotTheMenuBar)
{
    PelorinProject alpha;
    alpha.id = QStringLiteral("p1");
    alpha.name = QStringLiteral("Alpha");
    ProjectDashboard dashboard;
    dashboard.project = alpha;
    PortfolioProject row;
    row.projectID = alpha.id;
    PortfolioMetric metric;
    metric.metricKey = QStringLiteral("mrr");
    // A figure without current data gives the project's row no figure menu, and the texts of that
    // menu would then be missing from the search.
    metric.currentDataAvailable = true;
    row.metrics = {metric};
    dashboard.portfolio = row;
    AppModel::PreviewState state;
    state.availableProjects = {alpha};
    // The snapshot is optional, so it needs a value before its projects can be set through the
    // arrow.
    state.snapshot = DashboardSnapshot{};
    state.snapshot->projects = {dashboard};
    previewModel(state);
    // Pinned so that the row offers "Unpin from the panel", one of the texts looked for at the
    // end.
    model->togglePinnedProject(alpha.id);
    SettingsView& view = open();

    // Every text a pane shows, speaks or shows on hover, in every pane.
    QStringList texts;
    for (const Pane pane : {Pane::general, Pane::notifications, Pane::projects, Pane::account}) {
        // The pane is shown before its texts are read, because a hidden pane puts off its refresh
        // until it is shown and might still hold old texts.
        view.setPane(pane);
        drainEvents();
        for (QWidget* widget : view.paneWidget(pane)->findChildren<QWidget*>()) {
            texts << widget->toolTip() << widget->accessibleName();
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                texts << label->text();
            }
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                texts << button->text();
            }
            if (auto* box = qobject_cast<QComboBox*>(widget)) {
                for (int i = 0; i < box->count(); ++i) {
                    texts << box->itemText(i);
                }
            }
            if (auto* menu = qobject_cast<QMenu*>(widget)) {
                for (QAction* action : menu->actions()) {
                    texts << action->text();
                }
            }
        }
    }
    for (const QString& text : texts) {
        EXPECT_FALSE(text.contains(QStringLiteral("menu bar"), Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("menu-bar"), Qt::CaseInsensitive)) << text.toStdString();
    }
    // These texts must be found. Without them an empty or incomplete collection would pass the
    // checks above, which only say what must not appear.
    for (const QString& wanted : {QStringLiteral("Panel"), QStringLiteral("Unpin from the panel"),
                                  QStringLiteral("Pinned projects come first and supply the panel's figures.")}) {
        EXPECT_TRUE(texts.contains(wanted)) << wanted.toStdString();
    }
}

} // namespace
} // namespace pelorin::test
