#pragma once

#include "core/JsonReader.h"
#include "live/ActivityEvent.h"

#include <QJsonObject>
#include <QString>

namespace pelorin {

// The little the app keeps of an activity event to tell it later as counts: during quiet hours, in
// summaries and in the popover's today line.
struct HeldActivity
{
    QString id;
    QString projectID;
    // The event's kind key, such as "signup".
    QString kind;

    bool operator==(const HeldActivity&) const = default;

    static HeldActivity from(const ActivityEvent& event) { return HeldActivity{event.id, event.projectID, event.kind}; }

    // Stored as {"id", "projectID", "kind"}, all three required strings; other members are ignored.
    static HeldActivity decode(const JsonReader& json)
    {
        return HeldActivity{json.required<QString>(QStringLiteral("id")),
                            json.required<QString>(QStringLiteral("projectID")),
                            json.required<QString>(QStringLiteral("kind"))};
    }

    QJsonObject toJson() const
    {
        return QJsonObject{
            {QStringLiteral("id"), id}, {QStringLiteral("projectID"), projectID}, {QStringLiteral("kind"), kind}};
    }
};

} // namespace pelorin
