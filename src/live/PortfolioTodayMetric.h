#pragma once

#include "core/JsonReader.h"
#include "live/PortfolioTodaySeries.h"

#include <QList>
#include <QString>
#include <optional>

namespace pelorin {

// One metric of today: a series per project and optionally the portfolio's total.
struct PortfolioTodayMetric
{
    QString metricKey;
    QList<PortfolioTodaySeries> projects;
    std::optional<PortfolioTodaySeries> total;

    bool operator==(const PortfolioTodayMetric&) const = default;

    static PortfolioTodayMetric decode(const JsonReader& json)
    {
        return PortfolioTodayMetric{json.required<QString>(QStringLiteral("metric_key")),
                                    json.required<QList<PortfolioTodaySeries>>(QStringLiteral("projects")),
                                    json.optional<PortfolioTodaySeries>(QStringLiteral("total"))};
    }
};

} // namespace pelorin
