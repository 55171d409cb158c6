/*
 * Cleans outside text for the log in one pass, counting UTF-16 units.
 */
#include "platform/SystemLog.h"

#include <algorithm>

namespace pelorin {

QString SystemLog::loggable(const QString& text, qsizetype maximumLength)
{
    QString result;
    // The extra unit holds the ellipsis: "abcd" cut at 3 gives "abc…".
    result.reserve(std::min(text.size(), maximumLength + 1));
    for (const QChar c : text) {
        if (result.size() == maximumLength) {
            // The cut may fall inside a surrogate pair; the lone half is dropped.
            if (result.back().isHighSurrogate()) {
                result.chop(1);
            }
            result.append(QChar(0x2026)); // …
            break;
        }
        const QChar::Category category = c.category();
        const bool control = category == QChar::Other_Control || category == QChar::Other_Format ||
                             category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
        result.append(control ? QChar(QChar::ReplacementCharacter) : c);
    }
    return result;
}

} // namespace pelorin
