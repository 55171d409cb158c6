#pragma once

#include "core/JsonReader.h"
#include "live/WorkItem.h"

#include <QList>

namespace pelorin {

// The answer of a project's work read.
struct WorkPage
{
    QList<WorkItem> items;

    bool operator==(const WorkPage&) const = default;

    static WorkPage decode(const JsonReader& json)
    {
        return WorkPage{json.required<QList<WorkItem>>(QStringLiteral("items"))};
    }
};

} // namespace pelorin
