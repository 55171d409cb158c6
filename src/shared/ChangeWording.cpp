/*
 * Words a metric's change against the previous period as a short text, a tone, a help line and the
 * previous value. words first settles the metric's shape, sign and magnitude, then lets the
 * change's state decide how they are combined. Percentages and points are formatted without a
 * sign, as an arrow or a sign mark carries the direction. A metric without a change, or with a
 * state that stateWords does not list, gets no words.
 */
#include "shared/ChangeWording.h"

#include "client/PortfolioMetric.h"
#include "core/TextHelpers.h"
#include "shared/IcuAdapter.h"
#include "shared/MetricFormatter.h"

#include <QStringList>
#include <cmath>

namespace pelorin::ChangeWording {
namespace {

const QString minusSign = QStringLiteral("\u2212"); // −, not a hyphen

// A missing figure, zero and NaN all give 0, which later means no up or down arrow and a neutral
// tone.
int signOf(const std::optional<double>& figure)
{
    if (!figure) {
        return 0;
    }
    return *figure > 0 ? 1 : *figure < 0 ? -1 : 0;
}

QString pointsText(double points, const QLocale& locale)
{
    const double magnitude = std::abs(points);
    return IcuAdapter::decimal(magnitude, magnitude < 1 ? 2 : 1, locale) + QStringLiteral(" percentage points");
}

ChangeWords::Tone clearTone(const PortfolioMetric& metric, int sign)
{
    if (sign == 0) {
        return ChangeWords::Tone::neutral;
    }
    const bool lowerIsBetter = metric.desiredDirection() == MetricDirection::lowerIsBetter;
    const bool good = lowerIsBetter ? sign < 0 : sign > 0;
    return good ? ChangeWords::Tone::improving : ChangeWords::Tone::worsening;
}

} // namespace

// The keys are also the list of states that words accepts; a state added here needs its own branch
// there, or its text is a dash.
const QHash<QString, QString>& stateWords()
{
    static const QHash<QString, QString> words{
        {QStringLiteral("clear"), QStringLiteral("clear change")},
        {QStringLiteral("noise"), QStringLiteral("within day-to-day noise")},
        {QStringLiteral("small_base"), QStringLiteral("base too small for a percentage")},
        {QStringLiteral("new"), QStringLiteral("nothing in the previous period")},
        {QStringLiteral("not_comparable"), QStringLiteral("no comparable previous period")},
        {QStringLiteral("provisional"), QStringLiteral("provisional")},
    };
    return words;
}

QString percentText(double percent, const QLocale& locale)
{
    const double magnitude = std::abs(percent);
    // Smaller figures keep more digits, chosen before rounding: 0.456 is asked for with two, 3.46
    // with one and 12.4 with none.
    const int fractionDigits = magnitude < 1 ? 2 : magnitude < 10 ? 1 : 0;
    return IcuAdapter::decimal(magnitude, fractionDigits, locale) + u'%';
}

std::optional<ChangeWords> words(const PortfolioMetric& metric, const QString& currency, const QLocale& locale)
{
    if (!metric.growth || !metric.growth->change) {
        return std::nullopt;
    }
    const GrowthChange& change = *metric.growth->change;
    const auto stateWord = stateWords().constFind(change.state);
    if (stateWord == stateWords().cend()) {
        return std::nullopt;
    }
    const QString& state = change.state;
    const auto format = [&](double value) { return MetricFormatter::format(value, metric.unit, currency, locale); };

    // The change's own shape wins, and the metric definition's is the fallback. A shape that is
    // neither rate nor stock, or none at all, takes the path that prefers the percentage.
    std::optional<QString> shape = nilIfEmpty(change.shape);
    if (!shape && metric.definition) {
        shape = nilIfEmpty(metric.definition->shape);
    }
    const bool isRate = shape == u"rate";
    const bool isStock = shape == u"stock";

    // A rate is judged by its percentage points alone. For other shapes the absolute change steps
    // in when the percentage is missing, not when it is zero.
    const int sign = isRate ? signOf(change.pp) : signOf(change.pct ? change.pct : change.abs);

    std::optional<QString> absoluteText;
    if (change.abs) {
        absoluteText = format(std::abs(*change.abs));
    }
    std::optional<QString> fromText;
    if (isRate && change.previousValue) {
        fromText = QStringLiteral("from ") + format(*change.previousValue);
    }

    std::optional<QString> magnitudeText;
    if (isRate) {
        // A rate with a previous value names that value and not the size of the move, so the arrow
        // beside it tells the direction.
        if (fromText) {
            magnitudeText = fromText;
        } else if (change.pp) {
            magnitudeText = pointsText(*change.pp, locale);
        }
    } else if (isStock) {
        if (absoluteText) {
            magnitudeText = absoluteText;
        } else if (change.pct) {
            magnitudeText = percentText(*change.pct, locale);
        }
    } else {
        magnitudeText = change.pct ? std::optional(percentText(*change.pct, locale)) : absoluteText;
    }

    const QString arrow = sign > 0 ? QStringLiteral("▲") : sign < 0 ? QStringLiteral("▼") : QStringLiteral("—");
    const QString signMark = sign > 0 ? QStringLiteral("+") : sign < 0 ? minusSign : QString();
    // Used by the noise state when there is no "from" text, so a sign mark does not end up in
    // front of the word "from".
    std::optional<QString> signedText;
    if (magnitudeText) {
        signedText = signMark + *magnitudeText;
    }

    const QString zero = QStringLiteral("0%");
    const QString dash = QStringLiteral("—");
    ChangeWords result;
    result.tone = ChangeWords::Tone::neutral;
    if (state == u"clear") {
        result.text = arrow + u' ' + magnitudeText.value_or(zero);
        result.tone = clearTone(metric, sign);
    } else if (state == u"noise") {
        result.text = QStringLiteral("~ ") + fromText.value_or(signedText.value_or(zero));
    } else if (state == u"small_base") {
        if (isRate) {
            if (fromText) {
                result.text = *fromText;
            } else if (change.pp) {
                result.text = signMark + pointsText(*change.pp, locale);
            } else {
                result.text = dash;
            }
        } else {
            // The absolute change stands in for the percentage here: a rise of 3 reads as "+" and
            // the formatted 3, and without an absolute change there is a dash.
            result.text = absoluteText ? signMark + *absoluteText : dash;
        }
    } else if (state == u"new") {
        result.text = QStringLiteral("new");
    } else if (state == u"provisional") {
        // Unlike a clear change, a provisional one keeps the neutral tone, drops the arrow at sign
        // 0 and shows a dash, not 0%, when no magnitude is known.
        if (!magnitudeText) {
            result.text = dash;
        } else if (sign == 0) {
            result.text = *magnitudeText;
        } else {
            result.text = arrow + u' ' + *magnitudeText;
        }
    } else {
        result.text = dash; // not_comparable
    }

    QStringList help;
    if (change.currentValue && change.previousValue) {
        help << format(*change.currentValue) + QStringLiteral(" vs ") + format(*change.previousValue);
    }
    help << *stateWord;
    result.help = help.join(QStringLiteral(" · "));

    if (change.previousValue) {
        result.previous = format(*change.previousValue);
    }
    return result;
}

} // namespace pelorin::ChangeWording
