/*
 * Turns raw figures into display text, with IcuAdapter making the digits for the given locale.
 * format() picks a branch by the lower-cased unit and hands on to percent() or money(); delta()
 * works alone from a PortfolioMetric.
 */
#include "shared/MetricFormatter.h"

#include "client/PortfolioMetric.h"
#include "shared/IcuAdapter.h"

#include <cmath>

namespace pelorin::MetricFormatter {
namespace {

QString percent(double value, const QLocale& locale)
{
    return IcuAdapter::decimal(value, 1, locale) + u'%';
}

QString money(double value, const QString& code, const QLocale& locale)
{
    if (code.size() == 3 && IcuAdapter::isCommonCurrencyCode(code)) {
        // Sums under 100 either side of zero keep one decimal: 99.5 has one, 250 and -250 have
        // none.
        const int fractionDigits = std::abs(value) < 100 ? 1 : 0;
        if (auto text = IcuAdapter::currency(value, code, fractionDigits, locale)) {
            return *text;
        }
        return IcuAdapter::decimal(value, 6, locale);
    }
    return IcuAdapter::compact(value, 1, locale);
}

} // namespace

QString format(double value, const std::optional<QString>& unit, const QString& currency, const QLocale& locale)
{
    // Lower-cased but not trimmed: " percent" is no per-cent unit and ends up as a compact count.
    const QString given = unit.value_or(QString());
    const QString lowered = given.toLower();
    if (lowered == u"percent" || lowered == u"percentage" || lowered == u"%") {
        // The service sends per cents both as fractions (0.25) and as whole figures (25).
        return percent(std::abs(value) <= 1 ? value * 100 : value, locale);
    }
    if (lowered == u"ratio") {
        // No guessing as for per cents: 1.5 becomes 150 here, where the branch above would leave
        // it at 1.5.
        return percent(value * 100, locale);
    }
    if (lowered == u"currency") {
        return money(value, currency.toUpper(), locale);
    }
    // The unit itself is tried as a currency code: "usd" passes as "USD", while an absent unit or
    // "users" fails the three-letter test and comes out compact.
    return money(value, given.toUpper(), locale);
}

std::optional<QString> delta(const PortfolioMetric& metric, const QLocale& locale)
{
    const double change = metric.deltaPercent;
    if (!metric.comparisonAvailable || !std::isfinite(change)) {
        return std::nullopt;
    }
    // The arrow carries the sign, so the figure after it is absolute: -3.2 gives a down arrow and
    // 3.2.
    const QChar arrow = change > 0 ? u'↑' : change < 0 ? u'↓' : u'→';
    return arrow + IcuAdapter::decimal(std::abs(change), 1, locale) + u'%';
}

} // namespace pelorin::MetricFormatter
