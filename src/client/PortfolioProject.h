/*
 * Holds a portfolio row as plain values, which PortfolioSummary merges with live data and
 * ProjectDashboard reads to choose metrics.
 */
#pragma once

#include "client/PortfolioCounts.h"
#include "client/PortfolioMetric.h"
#include "client/PortfolioPrimaryConversion.h"
#include "client/PortfolioProjectReadModelStatus.h"

#include <QList>
#include <QString>
#include <optional>

namespace pelorin {

class JsonReader;

// One project's row of the portfolio summary.
struct PortfolioProject
{
    QString projectID;
    // After PortfolioSummary::mergedRow() this names a metric in the list, or is absent when the
    // list is empty.
    std::optional<QString> primaryMetricKey;
    std::optional<QString> objectiveMetricKey;
    std::optional<PortfolioPrimaryConversion> primaryConversion;
    std::optional<qint64> freshnessAt;
    std::optional<PortfolioCounts> counts;
    QList<PortfolioMetric> metrics;
    std::optional<PortfolioProjectReadModelStatus> readModel;

    bool operator==(const PortfolioProject&) const = default;

    static PortfolioProject decode(const JsonReader& json);
};

} // namespace pelorin
