#pragma once

#include "core/JsonReader.h"
#include "live/PortfolioTodayTypical.h"

#include <QList>
#include <QString>
#include <optional>

namespace pelorin {

// Today's figures of one project, or of the portfolio's total, for one metric.
struct PortfolioTodaySeries
{
    std::optional<QString> projectID;
    bool available = false;
    double value = 0;
    // The running total per bucket since the day's start.
    QList<double> cumulative;
    std::optional<PortfolioTodayTypical> typical;

    bool operator==(const PortfolioTodaySeries&) const = default;

    static PortfolioTodaySeries decode(const JsonReader& json)
    {
        return PortfolioTodaySeries{
            json.optional<QString>(QStringLiteral("project_id")), json.required<bool>(QStringLiteral("available")),
            json.required<double>(QStringLiteral("value")), json.required<QList<double>>(QStringLiteral("cumulative")),
            json.optional<PortfolioTodayTypical>(QStringLiteral("typical"))};
    }
};

} // namespace pelorin
