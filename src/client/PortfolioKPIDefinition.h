#pragma once

#include <QString>
#include <optional>

namespace pelorin {

class JsonReader;

// How the service defines a metric.
struct PortfolioKPIDefinition
{
    std::optional<QString> label;
    std::optional<QString> direction;
    std::optional<QString> shape;

    bool operator==(const PortfolioKPIDefinition&) const = default;

    static PortfolioKPIDefinition decode(const JsonReader& json);
};

} // namespace pelorin
