/*
 * Checks how MetricFormatter::format writes a raw value by its unit: as a per cent, as money or as
 * a compact count. Each row gives the value, unit, fallback currency and locale together with the
 * exact text expected. A unit that is not recognised is no error; it falls through to the compact
 * count.
 */
#include "shared/MetricFormatter.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::Literals::StringLiterals;

namespace {

struct FormatCase
{
    const char* locale;
    double value;
    std::optional<QString> unit;
    QString currency;
    QString expected;
};

// Gives an optional that holds a value even for an empty literal, so the table can tell an empty
// unit from one that is absent (std::nullopt).
std::optional<QString> unit(const char16_t* text)
{
    return QString::fromUtf16(text);
}

} // namespace

TEST(MetricFormatter, FormatsByUnit)
{
    const QString none;
    // For percent units a size up to 1 is a fraction and a larger one a whole figure: 1 gives
    // 100%, but 1.26 gives 1.3%. A ratio is multiplied by 100 at any size, so 2.5 gives 250%. The
    // currency column counts only when the unit is the word "currency"; if it then names no
    // current currency, the value is written as a count, as 1500 with "abc" gives "1.5K".
    const FormatCase cases[] = {
        // Per cents come as fractions and as whole figures; the unit is matched in any letter case.
        {"en_US", 0.25, unit(u"percent"), none, u"25%"_s},
        {"en_US", 25, unit(u"percent"), none, u"25%"_s},
        {"en_US", 1, unit(u"%"), none, u"100%"_s},
        {"en_US", -0.5, unit(u"Percentage"), none, u"-50%"_s},
        {"en_US", 1.26, unit(u"percent"), none, u"1.3%"_s},
        {"en_US", 0.031, unit(u"ratio"), none, u"3.1%"_s},
        {"en_US", 2.5, unit(u"RATIO"), none, u"250%"_s},
        {"de_DE", 0.0314, unit(u"percent"), none, u"3,1%"_s},
        // Money: at most one fraction digit below 100, none from 100 on; the currency's own minimum otherwise.
        {"en_US", 12.34, unit(u"eur"), none, u"€12.3"_s},
        {"en_US", 12.34, unit(u"EUR"), none, u"€12.3"_s},
        {"en_US", 12, unit(u"usd"), none, u"$12.0"_s},
        {"en_US", 99.94, unit(u"usd"), none, u"$99.9"_s},
        {"en_US", 1234.56, unit(u"usd"), none, u"$1,235"_s},
        {"en_US", -250, unit(u"usd"), none, u"-$250"_s},
        {"en_US", 12.34, unit(u"currency"), u"jpy"_s, u"¥12.3"_s},
        {"en_US", 1234.6, unit(u"Currency"), u"JPY"_s, u"¥1,235"_s},
        {"de_DE", 12.34, unit(u"eur"), none, u"12,3\u00A0€"_s},
        {"de_DE", 1234.6, unit(u"currency"), u"eur"_s, u"1.235\u00A0€"_s},
        // Compact counts, also for everything that names no common currency.
        {"en_US", 1234567, unit(u"count"), none, u"1.2M"_s},
        {"de_DE", 1234567, unit(u"count"), none, u"1,2\u00A0Mio."_s},
        {"en_US", 42, std::nullopt, none, u"42"_s},
        {"en_US", 1500, unit(u""), none, u"1.5K"_s},
        {"en_US", -1500, unit(u"count"), none, u"-1.5K"_s},
        {"en_US", 1500, unit(u"usdx"), none, u"1.5K"_s},
        {"en_US", 1500, unit(u"abc"), none, u"1.5K"_s},
        {"en_US", 1500, unit(u"dem"), none, u"1.5K"_s},     // withdrawn
        {"en_US", 1500, unit(u" usd"), none, u"1.5K"_s},    // not trimmed
        {"en_US", 0.26, unit(u" percent"), none, u"0.3"_s}, // not trimmed: no per-cent unit
        {"en_US", 1500, unit(u"currency"), none, u"1.5K"_s},
        {"en_US", 1500, unit(u"currency"), u"abc"_s, u"1.5K"_s},
    };
    for (const FormatCase& c : cases) {
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(MetricFormatter::format(c.value, c.unit, c.currency, locale), c.expected)
            << c.locale << " " << c.value << " " << c.unit.value_or(u"(none)"_s).toStdString() << " "
            << c.currency.toStdString();
    }
}

// Only asks for some text, not which, so the wording for these values may change freely. It
// differs from MetricFormatter::delta, which returns nothing for a figure that is not finite.
TEST(MetricFormatter, FiguresThatAreNoNumbersStillGiveText)
{
    const QLocale locale(u"en_US"_s);
    EXPECT_FALSE(MetricFormatter::format(std::nan(""), unit(u"usd"), {}, locale).isEmpty());
    EXPECT_FALSE(
        MetricFormatter::format(std::numeric_limits<double>::infinity(), unit(u"count"), {}, locale).isEmpty());
    EXPECT_FALSE(MetricFormatter::format(1e300, unit(u"percent"), {}, locale).isEmpty());
}
