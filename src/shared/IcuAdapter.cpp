/*
 * Formats numbers, amounts, times and relative moments through ICU while taking and returning Qt
 * types. The formatting functions first turn the QLocale into an ICU locale, then fetch or build a
 * formatter and convert its text back. Number formatters and date patterns are costly to set up,
 * so they live in process-wide maps guarded by mutexes and keyed by everything that shapes them.
 * ICU reports trouble through a status that later calls in the chain pass along; a failure ends in
 * QLocale's own text, or in no value for a currency.
 */
#include "shared/IcuAdapter.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/localebuilder.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/reldatefmt.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/ucurr.h>
#include <unicode/uenum.h>
#include <unicode/unistr.h>

namespace pelorin::IcuAdapter {
namespace {

namespace number = icu::number;

// Both libraries hold UTF-16, so the units are copied as they are; the explicit length means no
// terminator is searched for.
icu::UnicodeString toIcu(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Language, script and territory of the Qt locale. QLocale::bcp47Name() drops a territory that is the
// language's likely one, which would lose en_US's conventions to plain "en"; the codes keep it.
icu::Locale toIcu(const QLocale& locale)
{
    // The C locale names no real language, so it is mapped to ICU's POSIX locale before the
    // builder is given any codes.
    if (locale.language() == QLocale::C) {
        return icu::Locale("en_US_POSIX");
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::LocaleBuilder builder;
    builder.setLanguage(QLocale::languageToCode(locale.language()).toStdString());
    if (locale.script() != QLocale::AnyScript) {
        builder.setScript(QLocale::scriptToCode(locale.script()).toStdString());
    }
    if (locale.territory() != QLocale::AnyTerritory) {
        builder.setRegion(QLocale::territoryToCode(locale.territory()).toStdString());
    }
    // The builder remembers an error from any setter and reports it here, so this one status
    // covers language, script and territory. The fallback hands ICU Qt's own name, such as
    // "de_DE".
    icu::Locale built = builder.build(status);
    if (U_SUCCESS(status)) {
        return built;
    }
    return icu::Locale(locale.name().toStdString().c_str());
}

// Formatting and conversion to text share one status, so a failure in either gives nothing, as
// does an empty result.
std::optional<QString> formatNumber(const number::LocalizedNumberFormatter& formatter, double value)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
    if (U_FAILURE(status) || text.isEmpty()) {
        return std::nullopt;
    }
    return fromIcu(text);
}

// For callers that must show something: when ICU fails, the number appears in Qt's format, without
// compact notation or the requested digit limit.
QString formatNumberOrPlain(const number::LocalizedNumberFormatter& formatter, double value, const QLocale& locale)
{
    if (auto text = formatNumber(formatter, value)) {
        return *text;
    }
    return locale.toString(value);
}

// A formatter kept under `key` for the life of the process. ICU sets a formatter up on its first
// uses, which costs far more than formatting; a popover rebuild formats hundreds of figures.
template <class Make>
std::shared_ptr<const number::LocalizedNumberFormatter> cachedFormatter(const QString& key, Make make)
{
    // Each lambda type passed as Make instantiates its own copy of these statics, so decimal,
    // compact and currency formatters have separate maps and the limit of 256 applies to each map.
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const number::LocalizedNumberFormatter>> formatters;
    // The lock is held while a missing formatter is made, so two threads asking for the same key
    // do not both build it.
    const QMutexLocker lock(&mutex);
    const auto known = formatters.constFind(key);
    if (known != formatters.constEnd()) {
        return *known;
    }
    // A full map is emptied rather than trimmed. Callers hold a shared pointer, so a formatter
    // still in use outlives the clearing.
    if (formatters.size() >= 256) {
        formatters.clear();
    }
    auto made = std::make_shared<const number::LocalizedNumberFormatter>(make());
    formatters.insert(key, made);
    return made;
}

// Two formatters that differ in any setting must differ here, or one would be served for the
// other. Two-digit decimals in en_US give "decimal|en_US|2|"; currencies add their code as extra.
QString formatterKey(const char* kind, const icu::Locale& locale, int digits, const QString& extra = {})
{
    return QLatin1StringView(kind) + QLatin1Char('|') + QString::fromLatin1(locale.getName()) + QLatin1Char('|') +
           QString::number(digits) + QLatin1Char('|') + extra;
}

std::shared_ptr<const number::LocalizedNumberFormatter> decimalFormatter(int maxFractionDigits, const QLocale& locale)
{
    const icu::Locale icuLocale = toIcu(locale);
    // A negative digit count is taken as 0, since ICU rejects a negative fraction length.
    const int digits = std::max(0, maxFractionDigits);
    return cachedFormatter(formatterKey("decimal", icuLocale, digits), [&] {
        return number::NumberFormatter::withLocale(icuLocale).precision(number::Precision::minMaxFraction(0, digits));
    });
}

// Each moment is formatted in the zone's offset at that moment as Qt knows it, so the day Qt compares and the
// time ICU writes always agree, whatever the two libraries' zone databases say.
std::unique_ptr<icu::TimeZone> fixedZone(const QDateTime& moment, const QTimeZone& zone)
{
    // An invalid zone counts as UTC. ICU wants the offset in milliseconds: two hours east is 7,200
    // seconds, passed as 7,200,000.
    const int offsetSeconds = zone.isValid() ? zone.offsetFromUtc(moment) : 0;
    return std::make_unique<icu::SimpleTimeZone>(offsetSeconds * 1000, icu::UnicodeString(u"Pelorin/Fixed"));
}

// The zone by its IANA id for calendar arithmetic across months and years; the current fixed offset when ICU
// does not know the id.
std::unique_ptr<icu::TimeZone> namedZone(const QTimeZone& zone, double atMilliseconds)
{
    if (zone.isValid()) {
        // A valid zone's IANA id is a few dozen bytes.
        const QByteArray id = zone.id();
        std::unique_ptr<icu::TimeZone> named(icu::TimeZone::createTimeZone(
            icu::UnicodeString::fromUTF8(icu::StringPiece(id.constData(), static_cast<int32_t>(id.size())))));
        // ICU answers an id it does not know with a placeholder zone instead of null, so the null
        // check alone would let that zone's GMT rules through.
        if (named && *named != icu::TimeZone::getUnknown()) {
            return named;
        }
    }
    // The offset is the one in force at the given moment, and it then holds for the whole
    // calculation, without daylight saving changes.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(atMilliseconds), Qt::UTC);
    return fixedZone(at, zone);
}

QString formatMoment(icu::DateFormat& format, const QDateTime& moment, const QTimeZone& zone)
{
    if (!moment.isValid()) {
        return {};
    }
    // The format takes ownership of the zone, hence the release. The zone is set for each moment
    // because its fixed offset is right for that moment only.
    format.adoptTimeZone(fixedZone(moment, zone).release());
    icu::UnicodeString text;
    format.format(static_cast<UDate>(moment.toMSecsSinceEpoch()), text);
    return fromIcu(text);
}

// The locale's pattern for a skeleton. Building ICU's pattern generator costs far more than the
// formatting itself, so patterns are kept per locale and skeleton (a handful in practice).
std::optional<icu::UnicodeString> bestPattern(const icu::Locale& locale, const QString& skeleton)
{
    static QMutex mutex;
    static QHash<QString, icu::UnicodeString> patterns;
    const QString key = QString::fromLatin1(locale.getName()) + QLatin1Char('|') + skeleton;
    // Taken before the lookup and held until the pattern is stored, because both the search and
    // the insertion touch the shared map.
    const QMutexLocker lock(&mutex);
    const auto known = patterns.constFind(key);
    if (known != patterns.constEnd()) {
        return *known;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    // Failures return before the insertion, so they are not remembered and the next call tries
    // again.
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    if (patterns.size() >= 256) {
        patterns.clear();
    }
    patterns.insert(key, pattern);
    return pattern;
}

const QSet<QString>& commonCurrencyCodes()
{
    // Filled once, on first use, and read-only afterwards. If ICU cannot open its list, the set
    // stays empty for the life of the process and no code counts as common.
    static const QSet<QString> codes = [] {
        QSet<QString> found;
        UErrorCode status = U_ZERO_ERROR;
        UEnumeration* all = ucurr_openISOCurrencies(UCURR_COMMON | UCURR_NON_DEPRECATED, &status);
        if (U_FAILURE(status)) {
            return found;
        }
        int32_t length = 0;
        while (const char* code = uenum_next(all, &length, &status)) {
            if (U_FAILURE(status)) {
                break;
            }
            found.insert(QString::fromLatin1(code, length));
        }
        uenum_close(all);
        return found;
    }();
    return codes;
}

} // namespace

QString decimal(double value, int maxFractionDigits, const QLocale& locale)
{
    return formatNumberOrPlain(*decimalFormatter(maxFractionDigits, locale), value, locale);
}

QString compact(double value, int maxFractionDigits, const QLocale& locale)
{
    const icu::Locale icuLocale = toIcu(locale);
    const int digits = std::max(0, maxFractionDigits);
    const auto formatter = cachedFormatter(formatterKey("compact", icuLocale, digits), [&] {
        return number::NumberFormatter::withLocale(icuLocale)
            .notation(number::Notation::compactShort())
            .precision(number::Precision::minMaxFraction(0, digits));
    });
    return formatNumberOrPlain(*formatter, value, locale);
}

bool isCommonCurrencyCode(const QString& code)
{
    return commonCurrencyCodes().contains(code);
}

std::optional<QString> currency(double value, const QString& isoCode, int maxFractionDigits, const QLocale& locale)
{
    // An ICU error over the code or its digits ends the call before a formatter is made, so no
    // formatter is cached for it.
    icu::UnicodeString code = toIcu(isoCode);
    UErrorCode status = U_ZERO_ERROR;
    const icu::CurrencyUnit unit(code.getBuffer(), status);
    const int32_t currencyDigits = ucurr_getDefaultFractionDigits(code.getTerminatedBuffer(), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    const int maxDigits = std::max(0, maxFractionDigits);
    const icu::Locale icuLocale = toIcu(locale);
    const auto formatter = cachedFormatter(formatterKey("currency", icuLocale, maxDigits, isoCode), [&] {
        // The minimum may not exceed the maximum. For a currency with 2 digits, a limit of 0 gives
        // whole amounts, while a limit of 4 gives 2 to 4 digits. The currency's digits need no
        // place in the key, as they follow from the code.
        return number::NumberFormatter::withLocale(icuLocale).unit(unit).precision(
            number::Precision::minMaxFraction(std::min<int>(currencyDigits, maxDigits), maxDigits));
    });
    // No plain-number fallback here: an amount without its currency would mislead, so the caller
    // gets nothing and decides.
    return formatNumber(*formatter, value);
}

QString shortTime(const QDateTime& moment, const QTimeZone& zone, const QLocale& locale)
{
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, toIcu(locale)));
    // This factory has no status argument and signals failure with null; Qt then writes the time
    // in the same zone.
    if (!format) {
        return locale.toString(moment.toTimeZone(zone).time(), QLocale::ShortFormat);
    }
    return formatMoment(*format, moment, zone);
}

QString skeletonDateTime(const QDateTime& moment, const QString& skeleton, const QTimeZone& zone, const QLocale& locale)
{
    const icu::Locale icuLocale = toIcu(locale);
    const std::optional<icu::UnicodeString> pattern = bestPattern(icuLocale, skeleton);
    if (!pattern) {
        // Both fallbacks use Qt's short date and time, so the skeleton's choice of fields does not
        // apply to them.
        return locale.toString(moment.toTimeZone(zone), QLocale::ShortFormat);
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(*pattern, icuLocale, status);
    if (U_FAILURE(status)) {
        return locale.toString(moment.toTimeZone(zone), QLocale::ShortFormat);
    }
    return formatMoment(format, moment, zone);
}

QString relativeDateTime(double targetMilliseconds, double nowMilliseconds, const QTimeZone& zone,
                         const QLocale& locale)
{
    struct Step
    {
        UCalendarDateFields field;
        URelativeDateTimeUnit unit;
    };
    // The order decides the result: the first unit with a difference wins and the rest is dropped.
    // Ten days ago has no whole year or month but one whole week, so it reads as 1 week, not 10
    // days.
    static constexpr Step steps[] = {
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},         {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},  {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
        {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
    };

    // ICU's calendars end some 5.8 million years either side of 1970.
    constexpr double calendarLimit = 1.8e17;

    const icu::Locale icuLocale = toIcu(locale);
    UErrorCode status = U_ZERO_ERROR;
    // These starting values stand when the moments are less than a second apart: every step then
    // finds 0, and the text is for 0 seconds.
    double offset = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    // Whole calendar units in the zone, largest first: 23:59 to 00:01 the next day is 2 min., not a day.
    icu::GregorianCalendar calendar(namedZone(zone, nowMilliseconds).release(), icuLocale, status);
    // Marking the status as failed makes setTime do nothing and the loop stop at once, which leads
    // to the estimate in years below.
    if (std::abs(targetMilliseconds) > calendarLimit || std::abs(nowMilliseconds) > calendarLimit) {
        status = U_ILLEGAL_ARGUMENT_ERROR;
    }
    calendar.setTime(nowMilliseconds, status);
    for (const Step& step : steps) {
        if (U_FAILURE(status)) {
            break;
        }
        // The sign gives the direction: a target five minutes before now yields -5. The call also
        // moves the calendar forward by what it counted, but a count of 0 leaves it at now for the
        // next unit.
        const int32_t difference = calendar.fieldDifference(targetMilliseconds, step.field, status);
        if (U_SUCCESS(status) && difference != 0) {
            offset = difference;
            unit = step.unit;
            break;
        }
    }
    if (U_FAILURE(status)) {
        // Beyond what the calendar can hold (some million years): whole years of average length.
        constexpr double millisecondsPerYear = 365.2425 * 86400 * 1000;
        // Truncation drops the part year in both directions. A target 315,569,520,000,000,000 ms
        // after now gives 10,000,000 years.
        offset = std::trunc((targetMilliseconds - nowMilliseconds) / millisecondsPerYear);
        unit = UDAT_REL_UNIT_YEAR;
    }

    // ICU calls do nothing when handed a failed status, so it is cleared before the text is made.
    status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icuLocale, nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE,
                                             status);
    // The numeric form keeps a figure in the text, "1 day ago" rather than "yesterday".
    const icu::UnicodeString text = formatter.formatNumericToValue(offset, unit, status).toString(status);
    if (U_FAILURE(status)) {
        return locale.toString(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(targetMilliseconds), zone),
                               QLocale::ShortFormat);
    }
    return fromIcu(text);
}

} // namespace pelorin::IcuAdapter
