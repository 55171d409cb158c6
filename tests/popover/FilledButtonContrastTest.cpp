#include "popover/CountBadge.h"
#include "popover/PopoverButton.h"
#include "popover/PopoverStyle.h"
#include "support/FilledButtonSampling.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>
#include <memory>

using namespace pelorin;
using namespace pelorin::test;

namespace {

// What a card paints under its content: its wash over the window.
QColor cardBackground(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor wash = PopoverStyle::cardLook(palette, std::nullopt).base;
    const double a = wash.alphaF();
    return QColor::fromRgbF(float(wash.redF() * a + window.redF() * (1 - a)),
                            float(wash.greenF() * a + window.greenF() * (1 - a)),
                            float(wash.blueF() * a + window.blueF() * (1 - a)));
}

} // namespace

TEST(FilledButtonContrast, ThePopoversPrimaryButtonsLabelReadsInEveryPaletteAndState)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const AccentPalette& each : accentPalettes(fusion->standardPalette())) {
        for (const char* state : {"normal", "hovered", "pressed"}) {
            PopoverButton button(PopoverButton::Kind::primary, solidLabel());
            button.setPalette(each.palette);
            button.resize(button.sizeHint());
            if (state == std::string_view("hovered")) {
                QEvent enter(QEvent::Enter);
                QApplication::sendEvent(&button, &enter);
            } else if (state == std::string_view("pressed")) {
                button.setDown(true);
            }
            const SampledFace sampled =
                sampleFilledButton(button, cardBackground(each.palette), {QPoint(3, 6), QPoint(3, 12), QPoint(3, 18)});
            EXPECT_GE(sampled.contrast, 4.5)
                << each.name.toStdString() << ", " << state << ": " << sampled.text.name().toStdString() << " on "
                << sampled.face.name().toStdString() << ", " << sampled.contrast << ":1";
        }
    }
}

TEST(FilledButtonContrast, AnEmphasizedCountReadsOnItsCapsule)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const AccentPalette& each : accentPalettes(fusion->standardPalette())) {
        CountBadge badge(3, true);
        badge.setPalette(each.palette);
        const CountBadge::Look look = badge.look();
        EXPECT_EQ(look.fill.alpha(), 255) << each.name.toStdString();
        EXPECT_GE(wcagContrast(look.fill, look.text), 4.5) << each.name.toStdString();
    }
}
