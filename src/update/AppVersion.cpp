/*
 * Turns a dotted version text into a list of 64-bit numbers, then formats or compares versions
 * through that list. Both start from the same split, so texts with the same parsed form compare
 * equal. A piece that cannot be read becomes 0 and still holds its position.
 */
#include "update/AppVersion.h"

#include <QStringList>
#include <limits>

namespace pelorin {

namespace {

qint64 partValue(QStringView piece)
{
    bool negative = false;
    qsizetype at = 0;
    if (!piece.isEmpty() && (piece.front() == QLatin1Char('+') || piece.front() == QLatin1Char('-'))) {
        negative = piece.front() == QLatin1Char('-');
        at = 1;
    }
    if (at == piece.size()) {
        return 0;
    }
    // Accumulated as a negative number so that the smallest 64-bit value fits too.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; at < piece.size(); ++at) {
        const char16_t c = piece.at(at).unicode();
        if (c < u'0' || c > u'9') {
            return 0;
        }
        const int digit = c - u'0';
        // Tests before multiplying, because signed overflow is undefined. Division rounds toward
        // zero, which gives the exact bound: after 922337203685477580 a digit 8 still fits, while
        // 9 makes the bound -922337203685477579 and the piece counts as 0.
        if (value < (lowest + digit) / 10) {
            return 0;
        }
        value = value * 10 - digit;
    }
    if (negative) {
        return value;
    }
    // The lowest value has no positive counterpart, so negating it would overflow.
    return value == lowest ? 0 : -value;
}

} // namespace

QList<qint64> AppVersion::parts(const QString& version)
{
    QList<qint64> result;
    for (const QStringView piece : QStringView(version).split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        result.append(partValue(piece));
    }
    return result;
}

QString AppVersion::parsed(const QString& version)
{
    QStringList numbers;
    for (const qint64 part : parts(version)) {
        numbers.append(QString::number(part));
    }
    return numbers.join(QLatin1Char('.'));
}

std::strong_ordering AppVersion::compare(const QString& a, const QString& b)
{
    const QList<qint64> left = parts(a);
    const QList<qint64> right = parts(b);
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 l = left.value(i, 0);
        const qint64 r = right.value(i, 0);
        if (l != r) {
            return l <=> r;
        }
    }
    return std::strong_ordering::equal;
}

} // namespace pelorin
