#include "statusitem/MinuteBarsImage.h"

#include <gtest/gtest.h>

using namespace pelorin;

TEST(MinuteBarsImage, GeometryInPoints)
{
    QList<std::optional<double>> columns(12, std::nullopt);
    columns[0] = 0;
    columns[1] = 0.1;
    columns[5] = 260;
    columns[11] = 130;

    const auto plain = MinuteBarsImage::geometry(columns, false);
    EXPECT_EQ(plain.size, QSizeF(35, 14));
    EXPECT_FALSE(plain.liveDot);
    ASSERT_EQ(plain.bars.size(), 4);
    EXPECT_EQ(plain.bars[0].rect, QRectF(0, 1, 2, 1));   // zero: one point
    EXPECT_EQ(plain.bars[1].rect, QRectF(3, 1, 2, 2));   // tiny: at least two
    EXPECT_EQ(plain.bars[2].rect, QRectF(15, 1, 2, 13)); // the largest: thirteen
    EXPECT_EQ(plain.bars[3].rect, QRectF(33, 1, 2, 7));  // 6.5 rounds away from zero
    EXPECT_EQ(plain.bars[2].opacity, 1.0);
    EXPECT_EQ(plain.bars[3].opacity, 0.5); // the minute in progress

    const auto dotted = MinuteBarsImage::geometry(columns, true);
    EXPECT_EQ(dotted.size, QSizeF(42, 14));
    EXPECT_EQ(dotted.liveDot, QRectF(0, 5, 4, 4));
    EXPECT_EQ(dotted.bars[0].rect, QRectF(7, 1, 2, 1));

    // Values below one scale against one; no columns still give a picture one point wide.
    const auto small = MinuteBarsImage::geometry({0.5, std::nullopt}, false);
    EXPECT_EQ(small.bars.size(), 1);
    EXPECT_EQ(small.bars[0].rect.height(), 7);
    EXPECT_EQ(MinuteBarsImage::geometry({}, false).size, QSizeF(1, 14));
}

TEST(MinuteBarsImage, RasterisedBottomUpInTheGivenColour)
{
    const QImage image = MinuteBarsImage::make({0, 13}, false, QColor(Qt::red), 2);
    ASSERT_EQ(image.size(), QSize(10, 28));
    // The one-point bar of column 0 sits at the bottom, one point above the edge.
    EXPECT_EQ(image.pixelColor(1, 28 - 3), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(1, 28 - 6).alpha(), 0);
    // The last bar is half opaque, reaches the top and leaves the lowest point empty.
    EXPECT_NEAR(image.pixelColor(7, 0).alphaF(), 0.5, 0.01);
    EXPECT_EQ(image.pixelColor(7, 27).alpha(), 0);
}

TEST(MinuteBarsImage, AttentionMarkIsOrangeAndMadeOnce)
{
    const QImage& light = MinuteBarsImage::attentionMark(false);
    EXPECT_EQ(&light, &MinuteBarsImage::attentionMark(false));
    EXPECT_EQ(light.deviceIndependentSize(), QSizeF(6, 6));
    EXPECT_EQ(light.pixelColor(light.rect().center()), QColor(0xFF, 0x95, 0x00));
    const QImage& dark = MinuteBarsImage::attentionMark(true);
    EXPECT_EQ(dark.pixelColor(dark.rect().center()), QColor(0xFF, 0x9F, 0x0A));
    EXPECT_EQ(light.pixelColor(0, 0).alpha(), 0);
}
