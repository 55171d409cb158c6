/*
 * Builds an experiment entry from the one JSON key it needs, rollout_state, read as required.
 */
#include "client/PelorinExperimentSummary.h"

#include "core/JsonReader.h"

namespace pelorin {

using namespace Qt::StringLiterals;

PelorinExperimentSummary PelorinExperimentSummary::decode(const JsonReader& json)
{
    return {.rolloutState = json.required<QString>(u"rollout_state"_s)};
}

} // namespace pelorin
