/*
 * Assembles a project's live state by reading each collection through one helper that turns a
 * missing list into an empty one, so a partial read still yields a complete struct.
 */
#include "client/PelorinProjectLiveSnapshot.h"

#include "core/JsonReader.h"

namespace pelorin {

using namespace Qt::StringLiterals;

namespace {

// T appears only in the return type, so each call has to name it. After decoding, a list that was
// not sent and one sent empty look the same.
template <class T> QList<T> listOrEmpty(const JsonReader& json, const QString& key)
{
    return json.optional<QList<T>>(key).value_or(QList<T>());
}

} // namespace

PelorinProjectLiveSnapshot PelorinProjectLiveSnapshot::decode(const JsonReader& json)
{
    return {
        .includedCollections = listOrEmpty<QString>(json, u"included_collections"_s),
        .metricSnapshots = listOrEmpty<PelorinMetricSnapshot>(json, u"metric_snapshots"_s),
        .metricEvents = listOrEmpty<PelorinMetricEvent>(json, u"metric_events"_s),
        .alerts = listOrEmpty<PelorinAlert>(json, u"alerts"_s),
        .actionQueue = listOrEmpty<PelorinActionQueueSummary>(json, u"action_queue"_s),
        .experiments = listOrEmpty<PelorinExperimentSummary>(json, u"experiments"_s),
        .integrations = listOrEmpty<PelorinIntegrationSummary>(json, u"integrations"_s),
    };
}

} // namespace pelorin
