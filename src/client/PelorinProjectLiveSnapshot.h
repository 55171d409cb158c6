#pragma once

#include "client/PelorinActionQueueSummary.h"
#include "client/PelorinAlert.h"
#include "client/PelorinExperimentSummary.h"
#include "client/PelorinIntegrationSummary.h"
#include "client/PelorinMetricEvent.h"
#include "client/PelorinMetricSnapshot.h"

#include <QList>
#include <QStringList>

namespace pelorin {

class JsonReader;

// One project's live state as the per-project live read returns it. A read asks for some
// collections only, so a list that is absent or null is empty; a present list must decode whole.
struct PelorinProjectLiveSnapshot
{
    QStringList includedCollections;
    QList<PelorinMetricSnapshot> metricSnapshots;
    QList<PelorinMetricEvent> metricEvents;
    QList<PelorinAlert> alerts;
    QList<PelorinActionQueueSummary> actionQueue;
    QList<PelorinExperimentSummary> experiments;
    QList<PelorinIntegrationSummary> integrations;

    bool operator==(const PelorinProjectLiveSnapshot&) const = default;

    static PelorinProjectLiveSnapshot decode(const JsonReader& json);
};

} // namespace pelorin
