/*
 * Builds metric values for the fixed project p1 from the few fields the tests vary.
 */
#pragma once

// Test helper: terse metric snapshots and events for the fallback and assembly tests.

#include "client/PelorinMetricEvent.h"
#include "client/PelorinMetricSnapshot.h"

namespace test {

// Fields not named here, such as source, unit and deltaAbsolute, keep their defaults; a test that
// needs them sets them on the returned value.
inline pelorin::PelorinMetricSnapshot metricSnapshot(const char* id, const char* key, qint64 windowEnd, double value,
                                                     double previousValue = 0, double deltaPercent = 0)
{
    return {
        .id = QString::fromUtf8(id),
        .projectID = QStringLiteral("p1"),
        .metricKey = QString::fromUtf8(key),
        .windowEnd = windowEnd,
        .value = value,
        .previousValue = previousValue,
        .deltaPercent = deltaPercent,
    };
}

// windowEnd and createAt keep their defaults, so observedAt is the only time given.
inline pelorin::PelorinMetricEvent metricEvent(const char* id, const char* key, qint64 observedAt, double value)
{
    return {
        .id = QString::fromUtf8(id),
        .projectID = QStringLiteral("p1"),
        .metricKey = QString::fromUtf8(key),
        .metricValue = value,
        .observedAt = observedAt,
    };
}

} // namespace test
