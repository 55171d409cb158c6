/*
 * Decodes three parallel lists that describe a typical day.
 */
#pragma once

#include "core/JsonReader.h"

#include <QList>

namespace pelorin {

// The typical course of the day, bucket by bucket.
struct PortfolioTodayTypical
{
    QList<double> low;
    QList<double> median;
    QList<double> high;

    bool operator==(const PortfolioTodayTypical&) const = default;

    static PortfolioTodayTypical decode(const JsonReader& json)
    {
        // All three lists have the same type, so swapping two of these reads would still compile
        // and silently exchange, say, low and high.
        return PortfolioTodayTypical{json.required<QList<double>>(QStringLiteral("low")),
                                     json.required<QList<double>>(QStringLiteral("median")),
                                     json.required<QList<double>>(QStringLiteral("high"))};
    }
};

} // namespace pelorin
