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
                const SampledFace sampled = sampleFilledButton(*button, each.palette.color(QPalette::Window), face);
                const std::string where = title.toStdString() + ", " + each.name.toStdString() + ", " + state + ": ";
                EXPECT_GE(sampled.contrast, 4.5)
                    << where << sampled.text.name().toStdString() << " on " << sampled.face.name().toStdString() << ", "
                    << sampled.contrast << ":1";
                if (button != view.stopButton()) {
                    const QColor accent = each.palette.color(QPalette::Highlight);
                    EXPECT_TRUE(sameHue(sampled.text, accent)) << where << "label for " << accent.name().toStdString();
                }
            }
            button->setDown(false);
            button->setAttribute(Qt::WA_UnderMouse, false);
        }
    }
    QApplication::setPalette(saved);
}
