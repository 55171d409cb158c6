#pragma once

#include <QtGlobal>

namespace pelorin {

class JsonReader;

// One point of a metric's trend.
struct PortfolioMetricPoint
{
    qint64 timestamp = 0;
    double value = 0;

    bool operator==(const PortfolioMetricPoint&) const = default;

    static PortfolioMetricPoint decode(const JsonReader& json);
};

} // namespace pelorin
