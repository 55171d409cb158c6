#include "client/PortfolioMetric.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

std::optional<QString> text(const char* value)
{
    return value ? std::optional(QString::fromUtf8(value)) : std::nullopt;
}

} // namespace

TEST(PortfolioMetric, IdJoinsKeySourceChannelAndSurface)
{
    EXPECT_EQ((PortfolioMetric{.metricKey = u"k"_s}).id(), u"k:::"_s);
    EXPECT_EQ((PortfolioMetric{.metricKey = u"k"_s, .source = u"s"_s}).id(), u"k:s::"_s);
    EXPECT_EQ((PortfolioMetric{.metricKey = u"k"_s, .channel = u"c"_s, .surface = u"web"_s}).id(), u"k::c:web"_s);
    EXPECT_NE((PortfolioMetric{.metricKey = u"k"_s, .source = u"a"_s}).id(),
              (PortfolioMetric{.metricKey = u"k"_s, .source = u"b"_s}).id());
}

TEST(PortfolioMetric, DesiredDirectionFromTheServiceWordThenTheKey)
{
    struct Case
    {
        const char* key;
        const char* growthDirection;     // nullptr: no growth
        const char* definitionDirection; // nullptr: no definition
        MetricDirection expected;
    };
    using enum MetricDirection;
    const Case cases[] = {
        {"page_views", " Increase ", nullptr, higherIsBetter},
        {"page_views", "MINIMIZE", "increase", lowerIsBetter},
        {"page_views", "higher_is_better", nullptr, higherIsBetter},
        {"page_views", "lower_better", nullptr, lowerIsBetter},
        // A blank growth word defers to the definition; the definition's word is not trimmed.
        {"page_views", "  ", "decrease", lowerIsBetter},
        {"page_views", nullptr, "Maximize", higherIsBetter},
        {"churn_rate", nullptr, " increase", lowerIsBetter},
        {"page_views", nullptr, " increase", unknown},
        // An unknown word leaves it to the key.
        {"signups", "sideways", nullptr, higherIsBetter},
        {"refund_revenue", nullptr, nullptr, lowerIsBetter},
        {"new_users", nullptr, nullptr, higherIsBetter},
        {" Avg_Load_Time ", nullptr, nullptr, lowerIsBetter},
        {"ROAS", nullptr, nullptr, higherIsBetter},
        {"cac_payback", nullptr, nullptr, lowerIsBetter},
        {"page_views", nullptr, nullptr, unknown},
        {"", nullptr, nullptr, unknown},
    };
    for (const Case& c : cases) {
        PortfolioMetric metric{.metricKey = QString::fromUtf8(c.key)};
        if (c.growthDirection) {
            metric.growth = PortfolioGrowth{.direction = text(c.growthDirection)};
        }
        if (c.definitionDirection) {
            metric.definition = PortfolioKPIDefinition{.direction = text(c.definitionDirection)};
        }
        EXPECT_EQ(metric.desiredDirection(), c.expected)
            << c.key << " / " << (c.growthDirection ? c.growthDirection : "-") << " / "
            << (c.definitionDirection ? c.definitionDirection : "-");
    }
    const PortfolioMetric growthWithoutWord{.metricKey = u"error_rate"_s, .growth = PortfolioGrowth{}};
    EXPECT_EQ(growthWithoutWord.desiredDirection(), MetricDirection::lowerIsBetter);
}
