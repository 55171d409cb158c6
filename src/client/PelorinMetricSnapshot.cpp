/*
 * Builds a metric snapshot from a JSON object, with each key read as required and the measured
 * numbers as doubles.
 */
#include "client/PelorinMetricSnapshot.h"

#include "core/JsonReader.h"

namespace pelorin {

using namespace Qt::StringLiterals;

PelorinMetricSnapshot PelorinMetricSnapshot::decode(const JsonReader& json)
{
    // The two deltas are taken as sent, not worked out from value and previousValue, so nothing
    // here makes the four numbers agree. Their keys are shortened: delta_abs and delta_pct.
    return {
        .id = json.required<QString>(u"id"_s),
        .projectID = json.required<QString>(u"project_id"_s),
        .metricKey = json.required<QString>(u"metric_key"_s),
        .source = json.required<QString>(u"source"_s),
        .channel = json.required<QString>(u"channel"_s),
        .surface = json.required<QString>(u"surface"_s),
        .windowEnd = json.required<qint64>(u"window_end"_s),
        .value = json.required<double>(u"value"_s),
        .previousValue = json.required<double>(u"previous_value"_s),
        .deltaAbsolute = json.required<double>(u"delta_abs"_s),
        .deltaPercent = json.required<double>(u"delta_pct"_s),
        .unit = json.required<QString>(u"unit"_s),
        .createAt = json.required<qint64>(u"create_at"_s),
        .updateAt = json.required<qint64>(u"update_at"_s),
    };
}

} // namespace pelorin
