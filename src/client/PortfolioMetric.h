#pragma once

#include "client/MetricDirection.h"
#include "client/PortfolioGrowth.h"
#include "client/PortfolioKPIDefinition.h"
#include "client/PortfolioMetricPoint.h"

#include <QList>
#include <QString>
#include <optional>

namespace pelorin {

class JsonReader;
struct PelorinMetricEvent;
struct PelorinMetricSnapshot;

// One figure of a project over the portfolio's range; its identity is id().
struct PortfolioMetric
{
    QString metricKey;
    std::optional<QString> source;
    std::optional<QString> channel;
    std::optional<QString> surface;
    std::optional<QString> unit;
    double value = 0;
    double previousValue = 0;
    double deltaPercent = 0;
    bool currentDataAvailable = false;
    bool comparisonAvailable = false;
    bool coverageComplete = false;
    qint64 updatedAt = 0;
    QList<PortfolioMetricPoint> trend;
    std::optional<PortfolioGrowth> growth;
    std::optional<PortfolioKPIDefinition> definition;

    bool operator==(const PortfolioMetric&) const = default;

    static PortfolioMetric decode(const JsonReader& json);

    // Key, source, channel and surface joined by ":", an absent part as the empty text, so one key
    // from two sources gives two ids.
    QString id() const;

    // From the service's direction word when it names one it knows, else from words in the key.
    MetricDirection desiredDirection() const;

    // One metric per metric key made from a project's raw live values: the preferred key first,
    // then the keys with the newest values. Each metric takes its newest value and a comparison
    // the service declared, or else one with the value before it, and a trend of up to 30 values.
    static QList<PortfolioMetric> fallbacks(const QList<PelorinMetricSnapshot>& snapshots,
                                            const QList<PelorinMetricEvent>& events,
                                            const std::optional<QString>& preferredMetricKey);
};

} // namespace pelorin
