#include "shared/FilledButtonLook.h"

#include <QColor>
#include <gtest/gtest.h>

using namespace pelorin;

namespace {

int hue(const QColor& colour)
{
    return colour.toHsv().hsvHue();
}

} // namespace

// A label is moved only as far as it must, away from its faces, keeping its hue; where its own side
// cannot read (a dark label on a face too dark for black) it crosses over to the light side.
TEST(FilledButtonLook, ReadableLabelMovesOnlyAsFarAsItMustAndKeepsItsHue)
{
    struct Case
    {
        const char* name;
        QColor label;
        QList<QColor> faces;
        bool lighter; // than the label given
    };
    const QList<Case> cases{
        {"a blue on a pale wash darkens", QColor(0x30, 0x8c, 0xc6), {QColor(0xd8, 0xe3, 0xea)}, false},
        {"a violet on a dark panel lightens", QColor(0x7c, 0x4d, 0xff), {QColor(0x26, 0x27, 0x2b)}, true},
        {"a yellow reads on both washes",
         QColor(0xf5, 0xc4, 0x00),
         {QColor(0xee, 0xe9, 0xd3), QColor(0xef, 0xe5, 0xc0)},
         false},
        {"a dark blue crosses over on a near-black face", QColor(0x10, 0x20, 0x60), {QColor(0x30, 0x30, 0x34)}, true},
        {"half-alpha black is laid over the face first", QColor(0, 0, 0, 128), {QColor(0xf9, 0xf9, 0xf9)}, false},
    };
    for (const Case& c : cases) {
        const QColor readable = FilledButtonLook::readableLabel(c.label, c.faces);
        for (const QColor& face : c.faces) {
            EXPECT_GE(FilledButtonLook::contrast(readable, face), FilledButtonLook::minimumContrast) << c.name;
            // Not far past it: the least change that reads.
            EXPECT_LT(FilledButtonLook::contrast(readable, face), FilledButtonLook::minimumContrast + 0.4) << c.name;
        }
        EXPECT_EQ(readable.alpha(), 255) << c.name;
        const QColor drawn = FilledButtonLook::over(c.label, c.faces.first());
        EXPECT_EQ(FilledButtonLook::luminance(readable) > FilledButtonLook::luminance(drawn), c.lighter) << c.name;
        if (hue(c.label) >= 0) {
            EXPECT_LE(std::abs(hue(readable) - hue(c.label)), 3) << c.name;
        }
    }

    // A label that already reads is kept as drawn; pressed, it goes a step further from its face.
    const QColor face(0xf9, 0xf9, 0xf9);
    const QColor ink(0x1f, 0x4f, 0xa0);
    EXPECT_EQ(FilledButtonLook::readableLabel(ink, {face}), ink);
    const QColor pressed = FilledButtonLook::readableLabel(ink, {face}, FilledButtonLook::State::pressed);
    EXPECT_GT(FilledButtonLook::contrast(pressed, face), FilledButtonLook::contrast(ink, face));
    EXPECT_LE(std::abs(hue(pressed) - hue(ink)), 3);
}
