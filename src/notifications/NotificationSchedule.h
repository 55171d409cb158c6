#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <optional>

namespace pelorin {

// When the notification ticker runs its periodic steps.
namespace NotificationSchedule {

// Seconds between two update checks.
inline constexpr qint64 updateCheckIntervalSeconds = 21600;

// An update check is due when none has run yet or the last one is at least six hours old.
bool updateCheckDue(const std::optional<QDateTime>& lastCheck, const QDateTime& now);

// The morning digest is due once a calendar day of `zone`, from `digestHour` on, outside quiet
// hours, while notifications and the digest are on and a dashboard exists.
bool digestDue(bool notificationsEnabled, bool digestEnabled, bool quietNow, bool hasDashboard, int digestHour,
               const std::optional<QDateTime>& lastDigest, const QDateTime& now,
               const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace NotificationSchedule
} // namespace pelorin
