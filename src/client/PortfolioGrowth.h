#pragma once

#include "client/GrowthChange.h"

#include <QString>
#include <optional>

namespace pelorin {

class JsonReader;

// The service's view of a metric's growth.
struct PortfolioGrowth
{
    std::optional<GrowthChange> change;
    std::optional<QString> direction;

    bool operator==(const PortfolioGrowth&) const = default;

    static PortfolioGrowth decode(const JsonReader& json);
};

} // namespace pelorin
