#include "shared/ClockWords.h"

#include "shared/IcuAdapter.h"

namespace pelorin::ClockWords {

QString time(const QDateTime& moment, const QDateTime& reference, const QTimeZone& zone, const QLocale& locale)
{
    if (moment.toTimeZone(zone).date() == reference.toTimeZone(zone).date()) {
        return IcuAdapter::shortTime(moment, zone, locale);
    }
    // "j" is the locale's own hour (with its day-period marker where it uses one).
    return IcuAdapter::skeletonDateTime(moment, QStringLiteral("EEEjmm"), zone, locale);
}

} // namespace pelorin::ClockWords
