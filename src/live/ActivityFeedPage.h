#pragma once

#include "core/JsonReader.h"
#include "live/ActivityEvent.h"

#include <QList>
#include <QString>
#include <optional>

namespace pelorin {

// One page of the activity stream; `cursor` is the position to continue after.
struct ActivityFeedPage
{
    QList<ActivityEvent> events;
    std::optional<QString> cursor;
    bool hasMore = false;

    bool operator==(const ActivityFeedPage&) const = default;

    static ActivityFeedPage decode(const JsonReader& json)
    {
        return ActivityFeedPage{json.required<QList<ActivityEvent>>(QStringLiteral("events")),
                                json.optional<QString>(QStringLiteral("cursor")),
                                json.required<bool>(QStringLiteral("has_more"))};
    }
};

} // namespace pelorin
