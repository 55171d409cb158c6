#pragma once

#include <QString>

namespace pelorin {

class JsonReader;

// One observed value of a metric. Source, channel, surface and unit may be empty texts.
struct PelorinMetricEvent
{
    QString id;
    QString projectID;
    QString source;
    QString channel;
    QString surface;
    QString metricKey;
    double metricValue = 0;
    QString unit;
    qint64 windowEnd = 0;
    qint64 observedAt = 0;
    qint64 createAt = 0;

    bool operator==(const PelorinMetricEvent&) const = default;

    static PelorinMetricEvent decode(const JsonReader& json);
};

} // namespace pelorin
