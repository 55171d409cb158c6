#pragma once

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace pelorin {

namespace DashboardDateFormatter {

// A service timestamp relative to now ("5 min. ago"). The service sends both seconds and milliseconds since
// 1970; anything up to 10,000,000,000 (the year 2286 in seconds) is taken as seconds. 0 or less is "recently".
QString relative(qint64 timestamp, const QDateTime& now, const QTimeZone& zone = QTimeZone::systemTimeZone(),
                 const QLocale& locale = QLocale::system());

} // namespace DashboardDateFormatter
} // namespace pelorin
