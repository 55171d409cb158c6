#pragma once

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace pelorin {

namespace ClockWords {

// The time of day ("9:41 AM") when the moment falls on the reference's day in the zone, else with the
// abbreviated weekday ("Tue 9:41 AM").
QString time(const QDateTime& moment, const QDateTime& reference, const QTimeZone& zone = QTimeZone::systemTimeZone(),
             const QLocale& locale = QLocale::system());

} // namespace ClockWords
} // namespace pelorin
