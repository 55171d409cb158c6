#pragma once

#include <QString>
#include <optional>

namespace pelorin {

// One notification to post, as the planning makes it.
struct PlannedNotification
{
    // Activity, summaries, notes, the digest and a failed approval.
    static inline const QString activityCategory = QStringLiteral("PELORIN_ACTIVITY");
    // Work waiting for approval.
    static inline const QString workCategory = QStringLiteral("PELORIN_WORK");
    // Outage notices: no buttons.
    static inline const QString serverCategory = QStringLiteral("PELORIN_SERVER");

    // The request identifier; posting one again replaces the notification shown for it.
    QString identifier;
    // None for portfolio-wide notifications.
    std::optional<QString> projectID;
    QString title;
    QString body;
    QString category;
    std::optional<QString> workItemID;

    bool operator==(const PlannedNotification&) const = default;
};

} // namespace pelorin
