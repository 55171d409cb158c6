#pragma once

#include <QString>

namespace pelorin {

class JsonReader;

// The range a portfolio summary covers.
struct PortfolioRange
{
    QString key;
    qint64 startAt = 0;
    qint64 endAt = 0;

    bool operator==(const PortfolioRange&) const = default;

    static PortfolioRange decode(const JsonReader& json);
};

} // namespace pelorin
