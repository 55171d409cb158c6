#pragma once

#include <QString>

namespace pelorin {

class JsonReader;

// One metric's value for the window ending at windowEnd, with the previous value and the change.
// Source, channel, surface and unit may be empty texts.
struct PelorinMetricSnapshot
{
    QString id;
    QString projectID;
    QString metricKey;
    QString source;
    QString channel;
    QString surface;
    qint64 windowEnd = 0;
    double value = 0;
    double previousValue = 0;
    double deltaAbsolute = 0;
    double deltaPercent = 0;
    QString unit;
    qint64 createAt = 0;
    qint64 updateAt = 0;

    bool operator==(const PelorinMetricSnapshot&) const = default;

    static PelorinMetricSnapshot decode(const JsonReader& json);
};

} // namespace pelorin
