#pragma once

#include <QtGlobal>

namespace pelorin {

class JsonReader;

// The build state of the service's precomputed figures for the whole portfolio.
struct PortfolioReadModelStatus
{
    qint64 hitCount = 0;
    qint64 missCount = 0;
    bool stale = false;

    bool operator==(const PortfolioReadModelStatus&) const = default;

    static PortfolioReadModelStatus decode(const JsonReader& json);
};

} // namespace pelorin
