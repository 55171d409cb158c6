#pragma once

#include "client/ProjectLiveData.h"

#include <QString>
#include <optional>

namespace pelorin {

// The result of reading one project's live data: the live data, or the user-facing message of the
// last failure. Exactly one of the two is present.
struct ProjectLiveDataOutcome
{
    QString projectID;
    std::optional<ProjectLiveData> liveData;
    std::optional<QString> failureMessage;

    bool operator==(const ProjectLiveDataOutcome&) const = default;
};

} // namespace pelorin
