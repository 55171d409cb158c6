/*
 * Decides from its arguments alone whether the morning digest is due; the caller has to remember
 * when the last one went out.
 */
#include "notifications/NotificationSchedule.h"

namespace pelorin {

bool NotificationSchedule::digestDue(bool notificationsEnabled, bool digestEnabled, bool quietNow, bool hasDashboard,
                                     int digestHour, const std::optional<QDateTime>& lastDigest, const QDateTime& now,
                                     const QTimeZone& zone)
{
    if (!notificationsEnabled || !digestEnabled || quietNow || !hasDashboard) {
        return false;
    }
    const QDateTime local = now.toTimeZone(zone);
    if (local.time().hour() < digestHour) {
        return false;
    }
    // Compares calendar dates, not elapsed time: a digest at 23:00 does not hold back the next
    // morning's.
    return !lastDigest || lastDigest->toTimeZone(zone).date() != local.date();
}

} // namespace pelorin
