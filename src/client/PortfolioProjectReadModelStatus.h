#pragma once

#include <QtGlobal>

namespace pelorin {

class JsonReader;

// The build state of one project's figures in the portfolio.
struct PortfolioProjectReadModelStatus
{
    bool stale = false;
    qint64 builtAt = 0;

    bool operator==(const PortfolioProjectReadModelStatus&) const = default;

    static PortfolioProjectReadModelStatus decode(const JsonReader& json);
};

} // namespace pelorin
