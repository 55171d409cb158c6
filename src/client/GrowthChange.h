#pragma once

#include <QString>
#include <optional>

namespace pelorin {

class JsonReader;

// A change of a metric as the service words it.
struct GrowthChange
{
    QString state;
    std::optional<QString> shape;
    std::optional<double> pct;
    std::optional<double> abs;
    std::optional<double> pp;
    std::optional<double> currentValue;
    std::optional<double> previousValue;
    std::optional<QString> reason;

    bool operator==(const GrowthChange&) const = default;

    static GrowthChange decode(const JsonReader& json);
};

} // namespace pelorin
