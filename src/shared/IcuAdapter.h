#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace pelorin {

// The one place that speaks ICU. Everything else formats through these functions in Qt types, so the
// locale and the time zone are always explicit and nothing outside this file sees an ICU type.
// Formatters are made per call: they are cheap next to the views that ask for them, and nothing can go stale
// when the user's locale changes.
namespace IcuAdapter {

// The number in the locale's digits and separators, with 0 to maxFractionDigits fraction digits.
QString decimal(double value, int maxFractionDigits, const QLocale& locale);

// The number in the locale's compact short notation ("1.2M"), with 0 to maxFractionDigits fraction digits.
QString compact(double value, int maxFractionDigits, const QLocale& locale);

// True when code is a current, commonly used ISO 4217 code, compared exactly (upper case).
bool isCommonCurrencyCode(const QString& code);

// The amount in the locale's currency style. The currency's own minimum fraction digits apply, capped at
// maxFractionDigits. Nothing when ICU gives no text.
std::optional<QString> currency(double value, const QString& isoCode, int maxFractionDigits, const QLocale& locale);

// The time of day in the locale's short time style ("9:41 AM"), in the given zone.
QString shortTime(const QDateTime& moment, const QTimeZone& zone, const QLocale& locale);

// The moment in the best pattern the locale has for the skeleton ("EEEjmm" gives "Tue 9:41 AM").
QString skeletonDateTime(const QDateTime& moment, const QString& skeleton, const QTimeZone& zone,
                         const QLocale& locale);

// "5 min. ago", "in 2 days": the largest calendar unit (year, month, week, day, hour, minute, second) in which
// the two moments differ, counted in the zone's calendar, in the locale's short relative style.
QString relativeDateTime(double targetMilliseconds, double nowMilliseconds, const QTimeZone& zone,
                         const QLocale& locale);

} // namespace IcuAdapter
} // namespace pelorin
