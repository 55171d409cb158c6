#pragma once

#include "core/JsonReader.h"
#include "live/PortfolioTodayMetric.h"

#include <QList>
#include <QString>

namespace pelorin {

// Today's figures of the portfolio, computed by the service for the time zone it was asked for.
struct PortfolioToday
{
    QString timeZone;
    qint64 dayStart = 0;
    qint64 asOf = 0;
    qint64 bucketMillis = 0;
    QList<PortfolioTodayMetric> metrics;

    bool operator==(const PortfolioToday&) const = default;

    static PortfolioToday decode(const JsonReader& json)
    {
        return PortfolioToday{
            json.required<QString>(QStringLiteral("time_zone")), json.required<qint64>(QStringLiteral("day_start")),
            json.required<qint64>(QStringLiteral("as_of")), json.required<qint64>(QStringLiteral("bucket_millis")),
            json.required<QList<PortfolioTodayMetric>>(QStringLiteral("metrics"))};
    }
};

} // namespace pelorin
