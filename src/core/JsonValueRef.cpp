/*
 * Converts a tape value into a Qt JSON value by recursion, copying containers element by element
 * into QJsonArray or QJsonObject.
 */
#include "core/JsonValueRef.h"

#include <QJsonArray>
#include <QJsonObject>

namespace pelorin {

QJsonValue JsonValueRef::toQJsonValue() const
{
    switch (kind()) {
    case JsonTape::Kind::Null:
        return QJsonValue(QJsonValue::Null);
    case JsonTape::Kind::Bool:
        return toBool();
    case JsonTape::Kind::String:
        return toString();
    case JsonTape::Kind::Number:
        // The integer reading comes first because a double would round large whole numbers:
        // 9007199254740993 stays exact here, and "1.0e3" gives the integer 1000.
        if (const std::optional<qint64> integer = m_tape->integerAt(m_index)) {
            return *integer;
        }
        if (const std::optional<double> number = m_tape->doubleAt(m_index)) {
            return *number;
        }
        return std::numeric_limits<double>::infinity();
    case JsonTape::Kind::Array: {
        QJsonArray array;
        for (Cursor c = children(); !c.atEnd(); c.index = m_tape->next(c.index)) {
            array.append(JsonValueRef(*m_tape, c.index).toQJsonValue());
        }
        return array;
    }
    case JsonTape::Kind::Object: {
        QJsonObject object;
        // The cursor stands on a key and its value is the next entry, so stepping past that value
        // reaches the next key.
        for (Cursor c = children(); !c.atEnd(); c.index = m_tape->next(c.index + 1)) {
            object.insert(m_tape->stringAt(c.index), JsonValueRef(*m_tape, c.index + 1).toQJsonValue());
        }
        return object;
    }
    }
    return {};
}

} // namespace pelorin
