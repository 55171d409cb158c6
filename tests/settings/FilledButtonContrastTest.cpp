#include "settings/AccountSettingsPane.h"
#include "settings/GeneralSettingsPane.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsSegmentedPicker.h"
#include "settings/UpdateRow.h"
#include "support/FilledButtonSampling.h"

#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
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
            const QString title = button->text();
            button->setText(solidLabel());
            button->resize(button->sizeHint());
            for (const char* state : {"normal", "hovered", "pressed"}) {
                button->setAttribute(Qt::WA_UnderMouse, state == std::string_view("hovered"));
                button->setDown(state == std::string_view("pressed"));
                QList<QPoint> face;
                for (int y = 4; y < button->height() - 4; ++y) {
                    face.append(QPoint(6, y));
                }
                const SampledFace sampled =
                    sampleFilledButton(*button, button->palette().color(QPalette::Window), face);
                EXPECT_GE(sampled.contrast, 4.5)
                    << title.toStdString() << ", " << each.name.toStdString() << ", " << state << ": "
                    << sampled.text.name().toStdString() << " on " << sampled.face.name().toStdString() << ", "
                    << sampled.contrast << ":1";
            }
            button->setDown(false);
            button->setAttribute(Qt::WA_UnderMouse, false);
            button->setText(title);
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
