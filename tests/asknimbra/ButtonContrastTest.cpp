#include "asknimbra/AskNimbraSession.h"
#include "asknimbra/AskNimbraView.h"
#include "support/FilledButtonSampling.h"
#include "support/VirtualTime.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>
#include <memory>

using namespace pelorin;
using namespace pelorin::test;

// The footer's links, the accent on the panel, keep the accent's hue and read on the panel and on the
// face the style paints under them hovered and pressed; so does Stop in the style's own colours.
TEST(ButtonContrast, TheFootersLinksReadOnThePanelAndKeepTheAccent)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    VirtualTime time;
    AskNimbraSession session([] { return std::shared_ptr<PelorinAPIClient>(); }, time, time);
    const QPalette saved = QApplication::palette();
    for (const AccentPalette& each : accentPalettes(fusion->standardPalette())) {
        // A panel opened in the palette, as the app makes it.
        QApplication::setPalette(each.palette);
        AskNimbraView view(session, AskNimbraView::Actions{}, time, time);
        view.show();
        for (QPushButton* button : {view.newConversationButton(), view.openBoardButton(), view.stopButton()}) {
            const std::string title = button->text().toStdString();
            inEachButtonState(*button, [&](const char* state) {
                const SampledFace sampled =
                    sampleFilledButton(*button, each.palette.color(QPalette::Window), faceInsideBevel(*button));
                const std::string where = title + ", " + each.name.toStdString() + ", " + state + ": ";
                EXPECT_GE(sampled.contrast, 4.5)
                    << where << sampled.text.name().toStdString() << " on " << sampled.face.name().toStdString() << ", "
                    << sampled.contrast << ":1";
                if (button != view.stopButton()) {
                    const QColor accent = each.palette.color(QPalette::Highlight);
                    EXPECT_TRUE(sameHue(sampled.text, accent)) << where << "label for " << accent.name().toStdString();
                }
            });
        }
    }
    QApplication::setPalette(saved);
}
