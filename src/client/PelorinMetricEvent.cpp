/*
 * Builds one metric observation from a JSON object, reading the measured value as a double and the
 * three time fields as 64-bit integers.
 */
#include "client/PelorinMetricEvent.h"

#include "core/JsonReader.h"

namespace pelorin {

using namespace Qt::StringLiterals;

PelorinMetricEvent PelorinMetricEvent::decode(const JsonReader& json)
{
    // Source, channel, surface and unit are read as required too: they may be empty, but a missing
    // key is not treated as an empty text.
    return {
        .id = json.required<QString>(u"id"_s),
        .projectID = json.required<QString>(u"project_id"_s),
        .source = json.required<QString>(u"source"_s),
        .channel = json.required<QString>(u"channel"_s),
        .surface = json.required<QString>(u"surface"_s),
        .metricKey = json.required<QString>(u"metric_key"_s),
        .metricValue = json.required<double>(u"metric_value"_s),
        .unit = json.required<QString>(u"unit"_s),
        .windowEnd = json.required<qint64>(u"window_end"_s),
        .observedAt = json.required<qint64>(u"observed_at"_s),
        .createAt = json.required<qint64>(u"create_at"_s),
    };
}

} // namespace pelorin
