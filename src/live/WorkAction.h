#pragma once

#include <QString>

namespace pelorin {

// A decision on a work item.
enum class WorkAction
{
    approve,
    reject,
};

// "approve" or "reject": the last segment of the decision's path and the word `WorkItem::allows` compares.
inline QString rawValue(WorkAction action)
{
    return action == WorkAction::approve ? QStringLiteral("approve") : QStringLiteral("reject");
}

} // namespace pelorin
