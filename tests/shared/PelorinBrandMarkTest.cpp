#include "shared/PelorinBrandMark.h"

#include <QAccessible>
#include <gtest/gtest.h>

using namespace pelorin;

namespace {

// The rectangle of pixels the mark covers.
QRect covered(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

} // namespace

TEST(PelorinBrandMark, DrawnInTheGivenColourKeptInProportionAndCentred)
{
    const double ratio = PelorinBrandMark::aspectRatio();
    ASSERT_GT(ratio, 1.0);

    // A wide frame: the mark takes the full height and is centred across.
    const QImage wide = PelorinBrandMark::image(QSize(200, 26), QColor(Qt::red));
    const QRect box = covered(wide);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_LE(box.width(), int(26 * ratio) + 1);
    EXPECT_NEAR(box.center().x(), 100, 3);
    // A tall frame: the mark takes the full width and keeps its height in proportion.
    const QRect tall = covered(PelorinBrandMark::image(QSize(46, 200), QColor(Qt::red)));
    EXPECT_LE(tall.height(), int(46 / ratio) + 1);
    EXPECT_NEAR(tall.center().y(), 100, 3);

    bool onlyRed = true;
    for (int y = 0; y < wide.height(); ++y) {
        for (int x = 0; x < wide.width(); ++x) {
            const QColor c = QColor::fromRgba(wide.pixel(x, y));
            if (c.alpha() > 0 && (c.red() < c.alpha() - 2 || c.green() > 2 || c.blue() > 2)) {
                onlyRed = false;
            }
        }
    }
    EXPECT_TRUE(onlyRed);
}

TEST(PelorinBrandMark, HiddenFromAccessibility)
{
    PelorinBrandMark mark;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&mark);
    ASSERT_TRUE(accessible);
    EXPECT_TRUE(accessible->state().invisible);
    EXPECT_TRUE(accessible->text(QAccessible::Name).isEmpty());
}
