/*
 * Turns a body or a Qt object into a validated tape to read from, finds members when the in-order
 * guess misses, and converts Qt numbers to integers. A Qt object is written out by compactJson and
 * parsed again, so it meets the same checks as a body.
 */
#include "core/JsonReader.h"

#include <cmath>

namespace pelorin {

// The delegated constructor locks the tape into m_owner before this temporary shared_ptr dies;
// without that share the reader would refer to a freed tape.
JsonReader::JsonReader(const QJsonObject& object, QString path)
    : JsonReader(JsonValueRef(*std::make_shared<const JsonTape>(pelorin::compactJson(object)), 0), std::move(path))
{}

JsonReader JsonReader::fromBody(const QByteArray& body)
{
    const auto tape = std::make_shared<const JsonTape>(body);
    const JsonValueRef root(*tape, 0);
    if (!root.isObject()) {
        fail(QStringLiteral("$"), "an object");
    }
    return JsonReader(root, QStringLiteral("$"));
}

QJsonValue JsonReader::valueFromBody(const QByteArray& body)
{
    const JsonTape tape(body);
    return JsonValueRef(tape, 0).toQJsonValue();
}

void JsonReader::fail(const QString& path, const char* expected)
{
    throw DecodeError(path + QStringLiteral(" is not ") + QLatin1StringView(expected));
}

std::optional<JsonValueRef> JsonReader::memberBeyondHint(const QString& key) const
{
    // The index is attempted once per reader; a failed build is remembered, and lookups then
    // search from m_hint.
    if (m_indexState == IndexState::unbuilt) {
        m_indexState = m_index.build(m_value) ? IndexState::built : IndexState::unusable;
    }
    if (m_indexState == IndexState::built) {
        return m_index.find(m_value.tape(), key);
    }
    return m_value.member(key, &m_hint);
}

qint64 JsonDecode<qint64>::decode(const QJsonValue& value, const QString& path)
{
    if (!value.isDouble()) {
        JsonReader::fail(path, "an integer");
    }
    // Qt keeps integers that fit in 64 bits exactly; a double must be whole and in range.
    constexpr qint64 sentinelA = std::numeric_limits<qint64>::min();
    constexpr qint64 sentinelB = std::numeric_limits<qint64>::max();
    // Two defaults tell failure from a real extreme: a stored minimum comes back equal twice,
    // while 1.5 gives both sentinels.
    const qint64 a = value.toInteger(sentinelA);
    const qint64 b = value.toInteger(sentinelB);
    if (a == b) {
        return a;
    }
    const double d = value.toDouble();
    // The upper bound is exclusive: 2^63 is one past the largest qint64, so casting it would be
    // undefined.
    if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
        return static_cast<qint64>(d);
    }
    JsonReader::fail(path, "a whole number in range");
}

QByteArray compactJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray compactJson(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace pelorin
