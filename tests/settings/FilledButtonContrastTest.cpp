#include "settings/AccountSettingsPane.h"
#include "settings/BrowserSignInStatus.h"
#include "settings/GeneralSettingsPane.h"
#include "settings/ProjectSettingsPane.h"
#include "settings/ProjectSettingsRow.h"
#include "settings/SettingsCaption.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsSegmentedPicker.h"
#include "settings/SettingsStyle.h"
#include "settings/UpdateRow.h"
#include "support/FilledButtonSampling.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace pelorin;
using namespace pelorin::test;

namespace {

class FilledButtonContrastTest : public SettingsFixture
{
protected:
    QPalette savedPalette = QApplication::palette();
    ~FilledButtonContrastTest() override
    {
        window.reset();
        QApplication::setPalette(savedPalette);
    }
};

} // namespace

// "Update Now" (or "Download"), "Sign In with Another Account" and the chosen period: their labels
// read against the faces the window's style paints, in each palette, at rest, hovered and pressed.
TEST_F(FilledButtonContrastTest, TheFilledButtonsLabelsReadInEveryPaletteAndState)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    previewModel();
    ReleaseManifest release;
    release.version = QStringLiteral("2.0.1");
    model->setAvailableUpdate(release);
    for (const AccentPalette& each : accentPalettes(fusion->standardPalette())) {
        const auto check = [&each](QPushButton* button) {
            ASSERT_NE(button, nullptr) << each.name.toStdString();
            const std::string title = button->text().toStdString();
            inEachButtonState(*button, [&](const char* state) {
                const SampledFace sampled =
                    sampleFilledButton(*button, button->palette().color(QPalette::Window), faceInsideBevel(*button));
                EXPECT_GE(sampled.contrast, 4.5)
                    << title << ", " << each.name.toStdString() << ", " << state << ": "
                    << sampled.text.name().toStdString() << " on " << sampled.face.name().toStdString() << ", "
                    << sampled.contrast << ":1";
            });
        };
        // Buttons made under the palette, as a window opened in it makes them.
        window.reset();
        QApplication::setPalette(each.palette);
        GeneralSettingsPane& general = *open(SettingsView::Pane::general).generalPane();
        check(general.updateRow()->installButton());
        SettingsSegmentedPicker& period = *general.periodPicker();
        check(period.segment(period.currentTag()));
        check(open(SettingsView::Pane::account).accountPane()->browserButton());
    }
}

// Buttons whose label has a colour of its own, on the face the window's style paints or on the group
// behind them: Sign Out's red, whose hue it keeps, and a project's figure and mute buttons in the
// secondary colour. Text that tells of a warning or a success keeps its hue and reads on the group
// behind it too: the account's warning caption and the browser sign-in's "Signed in".
TEST_F(FilledButtonContrastTest, ColouredLabelsReadInEveryPaletteAndState)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    // A project on the dashboard with two figures, so its row offers the figure menu.
    PelorinProject alpha;
    alpha.id = QStringLiteral("p1");
    alpha.name = QStringLiteral("Alpha");
    ProjectDashboard dashboard;
    dashboard.project = alpha;
    PortfolioProject figures;
    figures.projectID = alpha.id;
    for (const QString& key : {QStringLiteral("signups"), QStringLiteral("visitors")}) {
        PortfolioMetric metric;
        metric.metricKey = key;
        metric.currentDataAvailable = true;
        figures.metrics.append(metric);
    }
    dashboard.portfolio = figures;
    AppModel::PreviewState state;
    state.availableProjects = {alpha};
    state.snapshot = DashboardSnapshot{};
    state.snapshot->projects = {dashboard};
    state.errorMessage = QStringLiteral("The server could not be reached.");
    state.browserSignInState = AppModel::BrowserSignInState::connected();
    previewModel(state);
    for (const AccentPalette& each : accentPalettes(fusion->standardPalette())) {
        // A bevelled button's face is read inside its bevel on the left; a tool button's on the right of
        // its label, above a menu's arrow, where the style paints its raised panel or leaves the group.
        const auto check = [&each](QAbstractButton* button, const char* name, bool bevelled) {
            ASSERT_NE(button, nullptr) << name;
            QWidget& root = *button->window();
            const QColor colour = button->palette().color(QPalette::ButtonText);
            inEachButtonState(*button, [&](const char* state) {
                QList<QPoint> face;
                if (bevelled) {
                    face = faceInsideBevel(*button);
                } else {
                    for (int y = 4; y < button->height() / 2; ++y) {
                        face.append(QPoint(button->width() - 5, y));
                    }
                }
                const SampledFace sampled = sampleButtonIn(root, *button, root.palette().color(QPalette::Window), face);
                const std::string where = name + (", " + each.name.toStdString()) + ", " + state + ": ";
                EXPECT_GE(sampled.contrast, 4.5)
                    << where << sampled.text.name().toStdString() << " on " << sampled.face.name().toStdString() << ", "
                    << sampled.contrast << ":1";
                if (colour.hsvHue() >= 0) {
                    EXPECT_TRUE(sameHue(sampled.text, colour)) << where << "label for " << colour.name().toStdString();
                }
            });
        };
        // A label, its text made solid, read against the group at its right end, where no text goes.
        const auto checkText = [&each](QLabel* label, const char* name, const QColor& hue) {
            ASSERT_TRUE(label && label->isVisible()) << name;
            QWidget& root = *label->window();
            const QString text = label->text();
            label->setText(solidLabel());
            QList<QPoint> face;
            for (int y = 1; y < label->height() - 1; ++y) {
                face.append(QPoint(label->width() - 2, y));
            }
            const SampledFace sampled =
                sampleButtonIn(root, *label, root.palette().color(QPalette::Window), face, label->rect());
            label->setText(text);
            const std::string where = name + (", " + each.name.toStdString()) + ": ";
            EXPECT_GE(sampled.contrast, 4.5) << where << sampled.text.name().toStdString() << " on "
                                             << sampled.face.name().toStdString() << ", " << sampled.contrast << ":1";
            EXPECT_TRUE(sameHue(sampled.text, hue)) << where << sampled.text.name().toStdString();
        };
        window.reset();
        QApplication::setPalette(each.palette);
        AccountSettingsPane& account = *open(SettingsView::Pane::account).accountPane();
        check(account.signOutButton(), "Sign Out", true);
        const bool dark = SettingsStyle::isDark(account.palette());
        checkText(account.warningCaption()->textLabel(), "warning caption",
                  dark ? QColor(255, 159, 10) : QColor(196, 96, 0));
        checkText(account.signInStatus()->connectedLabel(), "Signed in",
                  dark ? QColor(48, 209, 88) : QColor(30, 140, 60));
        ProjectSettingsPane& projects = *open(SettingsView::Pane::projects).projectsPane();
        ASSERT_FALSE(projects.rows().isEmpty());
        ASSERT_TRUE(projects.rows().first()->figureButton()->isVisible());
        check(projects.rows().first()->muteButton(), "mute", false);
        check(projects.rows().first()->figureButton(), "figure", false);
    }
}
