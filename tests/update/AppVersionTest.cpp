/*
 * Checks how a version text is turned into numbers and how two such texts are ordered. Each test
 * walks a table of texts and expected results and prints the text of a row that fails. The
 * ordering rows build on the parsing ones, since a part that is no number counts as 0 there too.
 */
#include "update/AppVersion.h"

#include <gtest/gtest.h>

using namespace pelorin;

TEST(AppVersion, PartsOfVersionTexts)
{
    struct Case
    {
        const char* text;
        QList<qint64> parts;
    };
    // Empty parts are dropped, so "1..2" gives two numbers, while a part that is not wholly a
    // number within qint64 gives 0: one past the maximum is 0, not the maximum.
    const Case cases[] = {
        {"1.2.3", {1, 2, 3}},
        {"1..2", {1, 2}},
        {".1.", {1}},
        {"", {}},
        {"dev", {0}},
        {" 2", {0}},
        {"2 ", {0}},
        {"+3", {3}},
        {"-1", {-1}},
        {"+", {0}},
        {"1-beta.2", {0, 2}},
        {"9223372036854775807", {9223372036854775807LL}},
        {"9223372036854775808", {0}},
        {"-9223372036854775808", {std::numeric_limits<qint64>::min()}},
        {"-9223372036854775809", {0}},
        {"0x10", {0}},
        {"١", {0}}, // digits of other scripts are not decimal digits here
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppVersion::parts(QString::fromUtf8(c.text)), c.parts) << c.text;
    }
}

TEST(AppVersion, Comparison)
{
    struct Case
    {
        const char* a;
        const char* b;
        std::strong_ordering order;
    };
    // A missing part counts as 0, which is why "1.-1" is below "1".
    const Case cases[] = {
        {"1.10", "1.9", std::strong_ordering::greater},
        {"1.2", "1.2.0", std::strong_ordering::equal},
        {"1.2.0", "1.2", std::strong_ordering::equal},
        {"1.2", "1.2.1", std::strong_ordering::less},
        {"0.0.1", "dev", std::strong_ordering::greater},
        {"0.0", "dev", std::strong_ordering::equal},
        {"2", "10", std::strong_ordering::less},
        {"1.-1", "1", std::strong_ordering::less},
        {"9223372036854775808", "0", std::strong_ordering::equal},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(AppVersion::compare(QString::fromUtf8(c.a), QString::fromUtf8(c.b)) == c.order)
            << c.a << " vs " << c.b;
    }
}
