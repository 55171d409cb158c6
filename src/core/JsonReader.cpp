#include "core/JsonReader.h"

#include <QJsonParseError>
#include <cmath>

namespace pelorin {

JsonReader JsonReader::fromBody(const QByteArray& body)
{
    const QJsonValue value = valueFromBody(body);
    if (!value.isObject()) {
        fail(QStringLiteral("$"), "an object");
    }
    return JsonReader(value.toObject(), QStringLiteral("$"));
}

QJsonValue JsonReader::valueFromBody(const QByteArray& body)
{
    // QJsonDocument only takes an object or an array at the top; wrap the body so any value parses.
    QJsonParseError error{};
    const QByteArray wrapped = QByteArrayLiteral("[") + body + QByteArrayLiteral("]");
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1) {
        throw DecodeError(QStringLiteral("$ is not valid JSON"));
    }
    return document.array().at(0);
}

void JsonReader::fail(const QString& path, const char* expected)
{
    throw DecodeError(path + QStringLiteral(" is not ") + QLatin1StringView(expected));
}

qint64 JsonDecode<qint64>::decode(const QJsonValue& value, const QString& path)
{
    if (!value.isDouble()) {
        JsonReader::fail(path, "an integer");
    }
    // Qt keeps integers that fit in 64 bits exactly; a double must be whole and in range.
    constexpr qint64 sentinelA = std::numeric_limits<qint64>::min();
    constexpr qint64 sentinelB = std::numeric_limits<qint64>::max();
    const qint64 a = value.toInteger(sentinelA);
    const qint64 b = value.toInteger(sentinelB);
    if (a == b) {
        return a;
    }
    const double d = value.toDouble();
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
