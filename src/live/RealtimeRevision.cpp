/*
 * Reads a revision from its decimal text, refusing whatever text() would not write.
 */
#include "live/RealtimeRevision.h"

#include "live/RealtimeWireError.h"

#include <limits>

namespace pelorin {

RealtimeRevision RealtimeRevision::fromText(const QString& text)
{
    const auto refuse = [] { return RealtimeWireError(QString(RealtimeWireError::revision)); };
    constexpr qsizetype maxDigits = 20; // 18446744073709551615
    if (text.isEmpty() || text.size() > maxDigits) {
        throw refuse();
    }
    if (text.size() > 1 && text.front() == QLatin1Char('0')) {
        throw refuse();
    }
    quint64 value = 0;
    constexpr quint64 max = std::numeric_limits<quint64>::max();
    for (const QChar c : text) {
        // Only ASCII digits: QChar::isDigit would also take other scripts' digits.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            throw refuse();
        }
        const quint64 digit = c.unicode() - u'0';
        // Tests before multiplying, as quint64 would wrap silently. With value
        // 1844674407370955161, digit 5 passes and gives the maximum; digit 6 lowers the bound to
        // 1844674407370955160 and is refused.
        if (value > (max - digit) / 10) {
            throw refuse();
        }
        value = value * 10 + digit;
    }
    return RealtimeRevision{value};
}

} // namespace pelorin
