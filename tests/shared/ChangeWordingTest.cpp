#include "shared/ChangeWording.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::Literals::StringLiterals;

namespace {

const QLocale enUS(u"en_US"_s);
const QLocale deDE(u"de_DE"_s);

} // namespace

TEST(ChangeWording, PercentTextHasFewerDigitsAsItGrows)
{
    struct Case
    {
        double percent;
        QLocale locale;
        QString expected;
    };
    const Case cases[] = {
        {0.456, enUS, u"0.46%"_s}, {-0.456, enUS, u"0.46%"_s}, {5.26, enUS, u"5.3%"_s}, {-5.26, enUS, u"5.3%"_s},
        {12.7, enUS, u"13%"_s},    {0.999, enUS, u"1%"_s},     {9.96, enUS, u"10%"_s},  {1234.4, enUS, u"1,234%"_s},
        {0, enUS, u"0%"_s},        {5.26, deDE, u"5,3%"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChangeWording::percentText(c.percent, c.locale), c.expected) << c.percent;
    }
}
