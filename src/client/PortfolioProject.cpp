/*
 * Reads one portfolio row from JSON, asking for the nested parts by their own types. The project
 * id and the metric list are required; an absent read model stays absent, which
 * PortfolioSummary::pendingProjectIDs() takes as not built yet.
 */
#include "client/PortfolioProject.h"

#include "core/JsonReader.h"

namespace pelorin {

using namespace Qt::StringLiterals;

PortfolioProject PortfolioProject::decode(const JsonReader& json)
{
    return {
        .projectID = json.required<QString>(u"project_id"_s),
        .primaryMetricKey = json.optional<QString>(u"primary_metric_key"_s),
        .objectiveMetricKey = json.optional<QString>(u"objective_metric_key"_s),
        .primaryConversion = json.optional<PortfolioPrimaryConversion>(u"primary_conversion"_s),
        .freshnessAt = json.optional<qint64>(u"freshness_at"_s),
        .counts = json.optional<PortfolioCounts>(u"counts"_s),
        .metrics = json.required<QList<PortfolioMetric>>(u"metrics"_s),
        .readModel = json.optional<PortfolioProjectReadModelStatus>(u"read_model"_s),
    };
}

} // namespace pelorin
