/*
 * Checks the layout functions of the minute bars and the trend marks as plain arithmetic: values
 * and a canvas size go in, rectangles, points and opacities come out, and no widget is painted.
 * Values that are missing, zero or negative get no bar, and bars are scaled to the largest value
 * or to 1, whichever is greater. Both bar layouts must end at the right edge of the canvas and
 * keep every bar wider than zero, which is what limits the gap between bars.
 */
#include "popover/MinuteBarsView.h"
#include "popover/TrendMark.h"

#include <gtest/gtest.h>

using namespace pelorin;

namespace {

using Columns = QList<std::optional<double>>;

// Leaves the other columns without a value. The count must be at least 1, because last() needs an
// element to refer to.
Columns onlyLast(int count, double value)
{
    Columns columns(count);
    columns.last() = value;
    return columns;
}

TEST(MinuteBarsLayout, BarsScaleToTheLargestValueButAtLeastOne)
{
    struct Case
    {
        const char* name;
        Columns columns;
        QSizeF size;
        QList<MinuteBarsView::Bar> bars;
    };
    const QSizeF canvas(178, 40); // 30 bars of width 4 with gaps of 2
    // The last column is the current minute and is drawn at 0.35, the others at 0.9. In "ten and
    // twenty" the last column is missing, so both bars get 0.9; three columns in 34 are (34 - 2 *
    // 2) / 3 = 10 wide, and 10 of 20 on a height of 40 gives 20.
    const Case cases[] = {
        {"only the current minute", onlyLast(30, 7), canvas, {{QRectF(174, 0, 4, 40), 0.35}}},
        {"values below one", Columns(30, 0.5), canvas, {}},
        {"ten and twenty",
         {10, 20, std::nullopt},
         QSizeF(34, 40),
         {{QRectF(0, 20, 10, 20), 0.9}, {QRectF(12, 0, 10, 40), 0.9}}},
        {"a tiny value is 3 high",
         {0.001, 100},
         QSizeF(22, 40),
         {{QRectF(0, 37, 10, 3), 0.9}, {QRectF(12, 0, 10, 40), 0.35}}},
        {"zero and missing draw nothing", {0.0, std::nullopt, -4.0}, QSizeF(34, 40), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = MinuteBarsView::layout(c.columns, c.size);
        EXPECT_EQ(layout.baseline, QRectF(0, c.size.height() - 1, c.size.width(), 1));
        // Checked by height instead of a list of 30 bars, so the empty list in the table is not
        // compared. The scale stays at 1, which makes each bar 0.5 * 40 = 20 high; scaling to the
        // largest value would fill the canvas.
        if (std::string(c.name) == "values below one") {
            ASSERT_EQ(layout.bars.size(), 30);
            for (const auto& bar : layout.bars) {
                EXPECT_DOUBLE_EQ(bar.rect.height(), 20);
            }
            continue;
        }
        EXPECT_EQ(layout.bars, c.bars);
    }
}

TEST(MinuteBarsLayout, CornersAndEmptyInput)
{
    // Without columns even the baseline is left out, unlike columns that merely hold no values.
    EXPECT_EQ(MinuteBarsView::layout({}, QSizeF(100, 40)), MinuteBarsView::Layout{});
    // The radius is half the bar width but at most 1.5. The bars here are 8, 3 and 2.5 wide, which
    // gives 1.5, 1.5 and 1.25.
    EXPECT_DOUBLE_EQ(MinuteBarsView::layout(onlyLast(30, 1), QSizeF(298, 40)).cornerRadius, 1.5);
    EXPECT_DOUBLE_EQ(MinuteBarsView::layout(onlyLast(30, 1), QSizeF(148, 40)).cornerRadius, 1.5);
    EXPECT_DOUBLE_EQ(MinuteBarsView::layout(onlyLast(10, 1), QSizeF(43, 40)).cornerRadius, 1.25);
}

TEST(MinuteBarsLayout, NarrowCanvasKeepsEveryBarPositive)
{
    // A fixed gap of 2 would need 29 * 2 = 58 for the gaps alone, more than the 40 there is.
    const auto layout = MinuteBarsView::layout(Columns(30, 5.0), QSizeF(40, 20));
    ASSERT_EQ(layout.bars.size(), 30);
    for (const auto& bar : layout.bars) {
        EXPECT_GT(bar.rect.width(), 0);
    }
    EXPECT_NEAR(layout.bars.last().rect.right(), 40, 1e-9);
}

TEST(MinuteBarsLayout, GapStaysTwoUntilTheBarsWouldVanish)
{
    // The gap is 2 whenever that leaves the bars a positive width, however narrow they get; only then
    // does it shrink to half a slot.
    struct Case
    {
        double width;
        double gap;
    };
    // At 59 the gaps take 58 and each bar still gets 1/30. At 58 nothing would be left, so the gap
    // becomes half of the slot 58 / 30, about 0.97.
    for (const Case c : {Case{178, 2}, Case{100, 2}, Case{59, 2}, Case{58, 58.0 / 60}, Case{40, 40.0 / 60}}) {
        SCOPED_TRACE(testing::Message() << "30 columns in " << c.width);
        const auto layout = MinuteBarsView::layout(Columns(30, 5.0), QSizeF(c.width, 20));
        ASSERT_EQ(layout.bars.size(), 30);
        const double barWidth = (c.width - c.gap * 29) / 30;
        EXPECT_DOUBLE_EQ(layout.bars[0].rect.width(), barWidth);
        EXPECT_DOUBLE_EQ(layout.bars[1].rect.left() - layout.bars[0].rect.right(), c.gap);
        EXPECT_NEAR(layout.bars.last().rect.right(), c.width, 1e-9);
    }
}

TEST(TrendLevelLayout, LinesFromLowestToHighestWithAnEndDot)
{
    EXPECT_EQ(TrendMark::level({}, QSizeF(60, 20)), std::nullopt);
    EXPECT_EQ(TrendMark::level({5}, QSizeF(60, 20)), std::nullopt);

    const auto rising = TrendMark::level({0, 5, 10}, QSizeF(60, 20));
    ASSERT_TRUE(rising);
    // The line keeps 2 clear above and below: the lowest value lies at 18, the highest at 2, and 5
    // halfway at 10. The dot is centred on the last point, so it reaches 2 past the right edge.
    EXPECT_EQ(rising->points, (QList<QPointF>{{0, 18}, {30, 10}, {60, 2}}));
    EXPECT_EQ(rising->endDot, QRectF(58, 0, 4, 4));

    // A flat trend lies 2 above the bottom and still ends in a dot.
    const auto flat = TrendMark::level({3, 3, 3, 3}, QSizeF(60, 20));
    ASSERT_TRUE(flat);
    for (const QPointF& point : flat->points) {
        EXPECT_DOUBLE_EQ(point.y(), 18);
    }
    EXPECT_EQ(flat->endDot, QRectF(58, 16, 4, 4));
}

TEST(TrendFlowLayout, RightAlignedSlotsWithGapBySlotCount)
{
    EXPECT_EQ(TrendMark::flow({4}, 30, QSizeF(60, 20)), std::nullopt);

    const QList<double> seven{1, 2, 3, 4, 5, 6, 7};
    // Seven values in 30 slots leave the first 23 slots empty. A bar is (60 - 21.75) / 30 = 1.275
    // wide, so the first one starts at 23 * 2.025 = 46.575.
    const auto many = TrendMark::flow(seven, 30, QSizeF(60, 20));
    ASSERT_TRUE(many);
    EXPECT_EQ(many->slots, 30);
    EXPECT_DOUBLE_EQ(many->gap, 0.75);
    EXPECT_DOUBLE_EQ(many->barWidth, (60 - 29 * 0.75) / 30);
    ASSERT_EQ(many->bars.size(), 7);
    EXPECT_DOUBLE_EQ(many->bars.first().rect.x(), 23 * (0.75 + many->barWidth));
    EXPECT_NEAR(many->bars.last().rect.right(), 60, 1e-9);
    EXPECT_DOUBLE_EQ(many->bars.last().opacity, 0.75);
    EXPECT_DOUBLE_EQ(many->bars.first().opacity, 0.32);
    EXPECT_DOUBLE_EQ(many->bars.last().rect.height(), 20);

    // Never fewer slots than values; 20 or fewer slots get the wider gap.
    const auto few = TrendMark::flow(seven, 5, QSizeF(60, 20));
    ASSERT_TRUE(few);
    EXPECT_EQ(few->slots, 7);
    EXPECT_DOUBLE_EQ(few->gap, 1.5);
    EXPECT_DOUBLE_EQ(few->bars.first().rect.x(), 0);
}

TEST(TrendFlowLayout, SmallAndEmptyValues)
{
    const auto laid = TrendMark::flow({0.001, 0, -3, 0.5}, 4, QSizeF(40, 20));
    ASSERT_TRUE(laid);
    // 0 and -3 get no bar, so positions in bars do not match positions in the values: bars[1]
    // belongs to 0.5.
    ASSERT_EQ(laid->bars.size(), 2);
    // The scale is at least 1: 0.5 is half the height, a tiny value 2 high.
    EXPECT_DOUBLE_EQ(laid->bars[0].rect.height(), 2);
    EXPECT_DOUBLE_EQ(laid->bars[1].rect.height(), 10);
    EXPECT_EQ(laid->baseline, QRectF(0, 19, 40, 1));
}

TEST(TrendFlowLayout, EveryBarWiderThanZeroForEachRange)
{
    // The trend points of each range in a 60-point frame, also when the slots are the days of the range.
    struct Case
    {
        int values;
        int slots;
    };
    // Includes more values than slots (14 in 7) and fewer (45 in 90), so the slot count is read
    // back from the result below.
    for (const Case c : {Case{14, 14}, Case{14, 7}, Case{30, 30}, Case{45, 45}, Case{45, 90}, Case{90, 90}}) {
        SCOPED_TRACE(testing::Message() << c.values << " values in " << c.slots << " slots");
        const auto laid = TrendMark::flow(QList<double>(c.values, 3.0), c.slots, QSizeF(60, 16));
        ASSERT_TRUE(laid);
        ASSERT_EQ(laid->bars.size(), c.values);
        EXPECT_GT(laid->barWidth, 0);
        // The gap may take at most half a slot. With 90 slots that is a third of a point; the
        // usual 0.75 would need 89 * 0.75 = 66.75 of the 60 there are.
        EXPECT_LE(laid->gap, 60.0 / (2 * laid->slots));
        for (qsizetype i = 1; i < laid->bars.size(); ++i) {
            EXPECT_GT(laid->bars[i].rect.left(), laid->bars[i - 1].rect.right());
        }
        EXPECT_NEAR(laid->bars.last().rect.right(), 60, 1e-9);
    }
}

} // namespace
