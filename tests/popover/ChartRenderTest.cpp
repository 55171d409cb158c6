/*
 * Paints the chart widgets and the project badge into images and samples single pixels, which
 * shows that the computed geometry and opacity reach the canvas. Each test sets up a widget,
 * passes it through render and reads the result with alphaAt. The canvas starts out transparent,
 * so an alpha of 0 means that nothing was painted at that point.
 */
#include "popover/MinuteBarsView.h"
#include "popover/ProjectBadge.h"
#include "popover/TrendMark.h"
#include "support/AsyncTest.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::Literals::StringLiterals;

namespace {

// Renders on a transparent canvas; also writes the picture when PELORIN_SCREENSHOT_DIR names a folder.
QImage render(QWidget& widget, const QString& name)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which would otherwise cover the
    // transparent canvas and make each clear pixel look painted.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString folder = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        // The saved picture is a second, separate drawing at four times the size on the window
        // colour. The image returned to the test is the same whether or not the folder is set.
        QImage shown(widget.size() * 4, QImage::Format_ARGB32_Premultiplied);
        shown.fill(widget.palette().color(QPalette::Window));
        QPainter painter(&shown);
        painter.scale(4, 4);
        widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        shown.save(QDir(folder).filePath(name + u".png"_s));
    }
    return image;
}

// Colours are stored in 8 bits per channel, so 0.9 comes back only approximately; comparisons with
// partial opacity need a tolerance.
double alphaAt(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y).alphaF();
}

TEST(ChartRender, MinuteBarsFillTheirBarsAndLeaveTheRestClear)
{
    MinuteBarsView bars;
    bars.resize(178, 40);
    bars.setTint(QColor(30, 120, 240));
    QList<std::optional<double>> columns(30);
    columns[0] = 10;
    columns[10] = 20;
    columns[29] = 20;
    bars.setColumns(columns);
    const QImage image = render(bars, u"minute-bars"_s);

    // Column 10 is full height at 0.9; column 0 half height; the current minute is faint.
    EXPECT_NEAR(alphaAt(image, 10 * 6 + 2, 5), 0.9, 0.02);
    // Column 0 holds 10 against a largest value of 20, so its bar covers the lower half, from 20
    // down to 40: y 30 is inside it and y 10 above it.
    EXPECT_NEAR(alphaAt(image, 2, 30), 0.9, 0.02);
    EXPECT_EQ(alphaAt(image, 2, 10), 0);
    EXPECT_NEAR(alphaAt(image, 29 * 6 + 2, 5), 0.35, 0.02);
    // An empty minute shows only the baseline.
    EXPECT_EQ(alphaAt(image, 5 * 6 + 2, 20), 0);
    EXPECT_GT(alphaAt(image, 5 * 6 + 2, 39), 0);
    EXPECT_EQ(bars.accessibleName(), u"Page views per minute, last 30 minutes"_s);
}

TEST(ChartRender, TrendMarksDrawLineOrBarsAndNothingForOneValue)
{
    TrendMark line;
    line.resize(60, 20);
    line.setTrend({3, 5, 4, 8, 6, 9}, false, 30);
    const QImage drawnLine = render(line, u"trend-level"_s);
    // The end dot sits on the last (highest) point, 2 below the top.
    EXPECT_GT(alphaAt(drawnLine, 58, 2), 0.3);

    TrendMark flow;
    flow.resize(60, 20);
    QList<double> ninety;
    for (int i = 0; i < 90; ++i) {
        ninety.append(1 + i % 7);
    }
    // Asks for 45 slots with 90 values; the layout raises the slots to 90, so the bars are at
    // their thinnest here.
    flow.setTrend(ninety, true, 45);
    const QImage drawnFlow = render(flow, u"trend-flow-90"_s);
    EXPECT_GT(alphaAt(drawnFlow, 59, 19), 0);

    TrendMark single;
    single.resize(60, 20);
    single.setTrend({5}, true, 30);
    const QImage nothing = render(single, u"trend-single"_s);
    bool anyPixel = false;
    // Looks at the whole image, since a stray baseline or end dot would also count as drawing
    // something.
    for (int y = 0; y < nothing.height() && !anyPixel; ++y) {
        for (int x = 0; x < nothing.width() && !anyPixel; ++x) {
            anyPixel = nothing.pixelColor(x, y).alpha() != 0;
        }
    }
    EXPECT_FALSE(anyPixel);
}

TEST(ChartRender, BadgeShowsTheLetterOnItsTile)
{
    ProjectBadge badge(u"acme"_s, std::nullopt, 28);
    badge.show();
    // The condition never holds, so this only lets pending events run until the limit is reached;
    // the result is ignored on purpose.
    test::waitUntil([] { return false; }, 20);
    const QImage image = render(badge, u"badge-letter"_s);
    EXPECT_EQ(badge.size(), QSize(28, 28));
    EXPECT_EQ(badge.placeholderText(), u"A"_s);
    // The tile's corner is cut round; its middle is covered.
    EXPECT_EQ(alphaAt(image, 0, 0), 0);
    EXPECT_GT(alphaAt(image, 14, 3), 0.9);
}

} // namespace
