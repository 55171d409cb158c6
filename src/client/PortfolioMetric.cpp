#include "client/PortfolioMetric.h"

#include "core/JsonReader.h"

#include <algorithm>
#include <span>

namespace pelorin {

using namespace Qt::StringLiterals;

namespace {

// Words in a metric key that tell its direction; the falling ones are tried first, so
// "refund_revenue" is lower-is-better.
constexpr QStringView fallingKeyWords[] = {u"bounce",   u"churn",     u"error",         u"failure", u"latency",
                                           u"duration", u"cost",      u"cpa",           u"cac",     u"position",
                                           u"rank",     u"load_time", u"response_time", u"refund",  u"unsubscribe"};
constexpr QStringView risingKeyWords[] = {
    u"revenue", u"conversion", u"signup", u"activation", u"retention", u"click", u"impression", u"request",
    u"session", u"user",       u"lead",   u"order",      u"purchase",  u"roas",  u"engagement", u"subscriber"};
constexpr QStringView higherWords[] = {u"increase", u"maximize", u"higher_better", u"higher_is_better"};
constexpr QStringView lowerWords[] = {u"decrease", u"minimize", u"lower_better", u"lower_is_better"};

bool isOneOf(const QString& word, std::span<const QStringView> words)
{
    return std::ranges::any_of(words, [&](QStringView candidate) { return word == candidate; });
}

bool containsAny(const QString& text, std::span<const QStringView> words)
{
    return std::ranges::any_of(words, [&](QStringView candidate) { return text.contains(candidate); });
}

} // namespace

PortfolioMetric PortfolioMetric::decode(const JsonReader& json)
{
    return {
        .metricKey = json.required<QString>(u"metric_key"_s),
        .source = json.optional<QString>(u"source"_s),
        .channel = json.optional<QString>(u"channel"_s),
        .surface = json.optional<QString>(u"surface"_s),
        .unit = json.optional<QString>(u"unit"_s),
        .value = json.required<double>(u"value"_s),
        .previousValue = json.required<double>(u"previous_value"_s),
        .deltaPercent = json.required<double>(u"delta_pct"_s),
        .currentDataAvailable = json.required<bool>(u"current_data_available"_s),
        .comparisonAvailable = json.required<bool>(u"comparison_available"_s),
        .coverageComplete = json.required<bool>(u"coverage_complete"_s),
        .updatedAt = json.required<qint64>(u"updated_at"_s),
        .trend = json.required<QList<PortfolioMetricPoint>>(u"trend"_s),
        .growth = json.optional<PortfolioGrowth>(u"growth"_s),
        .definition = json.optional<PortfolioKPIDefinition>(u"definition"_s),
    };
}

QString PortfolioMetric::id() const
{
    const QChar colon = u':';
    return metricKey + colon + source.value_or(QString()) + colon + channel.value_or(QString()) + colon +
           surface.value_or(QString());
}

MetricDirection PortfolioMetric::desiredDirection() const
{
    std::optional<QString> word;
    if (growth && growth->direction && !growth->direction->trimmed().isEmpty()) {
        word = growth->direction->trimmed();
    } else if (definition && definition->direction) {
        // The definition's word is taken as it stands: a blank around it makes it unknown.
        word = definition->direction;
    }
    if (word) {
        const QString lowered = word->toLower();
        if (isOneOf(lowered, higherWords)) {
            return MetricDirection::higherIsBetter;
        }
        if (isOneOf(lowered, lowerWords)) {
            return MetricDirection::lowerIsBetter;
        }
    }
    const QString key = metricKey.trimmed().toLower();
    if (containsAny(key, fallingKeyWords)) {
        return MetricDirection::lowerIsBetter;
    }
    if (containsAny(key, risingKeyWords)) {
        return MetricDirection::higherIsBetter;
    }
    return MetricDirection::unknown;
}

} // namespace pelorin
