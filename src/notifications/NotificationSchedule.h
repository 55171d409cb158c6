#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <optional>

namespace pelorin {

// When the notification ticker runs its periodic steps.
namespace NotificationSchedule {

// The morning digest is due once a calendar day of `zone`, from `digestHour` on, outside quiet
// hours, while notifications and the digest are on and a dashboard exists.
bool digestDue(bool notificationsEnabled, bool digestEnabled, bool quietNow, bool hasDashboard, int digestHour,
               const std::optional<QDateTime>& lastDigest, const QDateTime& now,
               const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace NotificationSchedule
} // namespace pelorin
