#pragma once

#include <QString>

namespace pelorin {

class JsonReader;

// One experiment of a project; the dashboard counts the live ones.
struct PelorinExperimentSummary
{
    QString rolloutState;

    bool operator==(const PelorinExperimentSummary&) const = default;

    static PelorinExperimentSummary decode(const JsonReader& json);
};

} // namespace pelorin
