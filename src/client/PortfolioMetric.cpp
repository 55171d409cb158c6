#include "client/PortfolioMetric.h"

#include "core/JsonReader.h"

namespace pelorin {

using namespace Qt::StringLiterals;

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

} // namespace pelorin
