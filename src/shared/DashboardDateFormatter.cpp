/*
 * Settles the unit of a service timestamp, then leaves the wording to the ICU adapter, which takes
 * both moments in milliseconds.
 */
#include "shared/DashboardDateFormatter.h"

#include "shared/IcuAdapter.h"

namespace pelorin::DashboardDateFormatter {

QString relative(qint64 timestamp, const QDateTime& now, const QTimeZone& zone, const QLocale& locale)
{
    if (timestamp <= 0) {
        return QStringLiteral("recently");
    }
    constexpr qint64 largestSeconds = 10'000'000'000;
    // 1,700,000,000 becomes 1,700,000,000,000; a value already that large passes through unscaled.
    const double milliseconds =
        timestamp <= largestSeconds ? static_cast<double>(timestamp) * 1000.0 : static_cast<double>(timestamp);
    return IcuAdapter::relativeDateTime(milliseconds, static_cast<double>(now.toMSecsSinceEpoch()), zone, locale);
}

} // namespace pelorin::DashboardDateFormatter
