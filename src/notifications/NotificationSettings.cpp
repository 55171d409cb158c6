/*
 * Works out whether a moment falls within the quiet hours.
 */
#include "notifications/NotificationSettings.h"

namespace pelorin {

bool NotificationSettings::quietAt(bool quietHoursEnabled, int startHour, int endHour, const QDateTime& now,
                                   const QTimeZone& zone)
{
    if (!quietHoursEnabled) {
        return false;
    }
    if (startHour == endHour) {
        return true;
    }
    const int hour = now.toTimeZone(zone).time().hour();
    if (startHour < endHour) {
        return startHour <= hour && hour < endHour;
    }
    // From 22 to 7, hours 23 and 6 are quiet, but 7 is not: the end hour is excluded.
    return hour >= startHour || hour < endHour;
}

} // namespace pelorin
