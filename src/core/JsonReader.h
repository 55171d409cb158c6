#pragma once

#include "core/Error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <concepts>
#include <limits>
#include <optional>

namespace pelorin {

class JsonReader;

// How one JSON value becomes a T. Specialised for the primitive types below; a record type
// decodes through its `static T decode(const JsonReader&)`.
template <class T> struct JsonDecode;

// Strict reading of one JSON object: the JSON type is checked before every read, an absent key and
// null are alike for optional keys, integers must be whole and in range, and any failure throws a
// DecodeError that names the key path.
class JsonReader
{
public:
    // Paths in failures are relative to this object; the levels above prefix their part of the
    // path while the failure passes through them, so no path text is built while decoding succeeds.
    explicit JsonReader(QJsonObject object, QString path = {}) : m_object(std::move(object)), m_path(std::move(path)) {}

    // Parses a body that must hold one JSON object.
    static JsonReader fromBody(const QByteArray& body);
    // Parses a body that must hold one JSON value of any kind.
    static QJsonValue valueFromBody(const QByteArray& body);

    const QJsonObject& object() const { return m_object; }
    const QString& path() const { return m_path; }
    QString pathOf(const QString& key) const { return m_path + QLatin1Char('.') + key; }

    // True when the key is present and not null.
    bool has(const QString& key) const
    {
        const auto it = m_object.constFind(key);
        return it != m_object.constEnd() && !it->isNull();
    }

    template <class T> T required(const QString& key) const
    {
        const auto it = m_object.constFind(key);
        if (it == m_object.constEnd()) {
            throw DecodeError(pathOf(key) + QStringLiteral(" is missing"));
        }
        if (it->isNull()) {
            throw DecodeError(pathOf(key) + QStringLiteral(" is null"));
        }
        return decodeAt<T>(*it, key);
    }

    template <class T> std::optional<T> optional(const QString& key) const
    {
        const auto it = m_object.constFind(key);
        if (it == m_object.constEnd() || it->isNull()) {
            return std::nullopt;
        }
        return decodeAt<T>(*it, key);
    }

    // Decodes a whole body as T (a record, a list, ...).
    template <class T> static T decodeBody(const QByteArray& body)
    {
        const QJsonValue value = valueFromBody(body);
        try {
            return JsonDecode<T>::decode(value, QString());
        } catch (const DecodeError& error) {
            throw DecodeError(QLatin1Char('$') + error.detail());
        }
    }

    [[noreturn]] static void fail(const QString& path, const char* expected);

private:
    template <class T> static T decodeAt(const QJsonValue& value, const QString& key)
    {
        try {
            return JsonDecode<T>::decode(value, QString());
        } catch (const DecodeError& error) {
            throw DecodeError(QLatin1Char('.') + key + error.detail());
        }
    }

    QJsonObject m_object;
    QString m_path;
};

template <> struct JsonDecode<QString>
{
    static QString decode(const QJsonValue& value, const QString& path)
    {
        if (!value.isString()) {
            JsonReader::fail(path, "a string");
        }
        return value.toString();
    }
};

template <> struct JsonDecode<bool>
{
    static bool decode(const QJsonValue& value, const QString& path)
    {
        if (!value.isBool()) {
            JsonReader::fail(path, "a boolean");
        }
        return value.toBool();
    }
};

template <> struct JsonDecode<double>
{
    static double decode(const QJsonValue& value, const QString& path)
    {
        if (!value.isDouble()) {
            JsonReader::fail(path, "a number");
        }
        return value.toDouble();
    }
};

template <> struct JsonDecode<qint64>
{
    static qint64 decode(const QJsonValue& value, const QString& path);
};

template <> struct JsonDecode<int>
{
    static int decode(const QJsonValue& value, const QString& path)
    {
        const qint64 wide = JsonDecode<qint64>::decode(value, path);
        if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
            JsonReader::fail(path, "an integer in range");
        }
        return static_cast<int>(wide);
    }
};

template <> struct JsonDecode<QJsonObject>
{
    static QJsonObject decode(const QJsonValue& value, const QString& path)
    {
        if (!value.isObject()) {
            JsonReader::fail(path, "an object");
        }
        return value.toObject();
    }
};

template <> struct JsonDecode<QJsonArray>
{
    static QJsonArray decode(const QJsonValue& value, const QString& path)
    {
        if (!value.isArray()) {
            JsonReader::fail(path, "an array");
        }
        return value.toArray();
    }
};

template <> struct JsonDecode<QJsonValue>
{
    static QJsonValue decode(const QJsonValue& value, const QString&) { return value; }
};

template <> struct JsonDecode<JsonReader>
{
    static JsonReader decode(const QJsonValue& value, const QString& path)
    {
        return JsonReader(JsonDecode<QJsonObject>::decode(value, path), path);
    }
};

template <class T>
requires requires(const JsonReader& reader)
{
    {
        T::decode(reader)
        } -> std::convertible_to<T>;
}
struct JsonDecode<T>
{
    static T decode(const QJsonValue& value, const QString& path)
    {
        return T::decode(JsonDecode<JsonReader>::decode(value, path));
    }
};

// A list: one bad element fails the whole list. A null element is an error, as for any value.
template <class T> struct JsonDecode<QList<T>>
{
    static QList<T> decode(const QJsonValue& value, const QString& path)
    {
        const QJsonArray array = JsonDecode<QJsonArray>::decode(value, path);
        QList<T> result;
        result.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QJsonValue element = array.at(i);
            try {
                if (element.isNull()) {
                    throw DecodeError(QStringLiteral(" is null"));
                }
                result.append(JsonDecode<T>::decode(element, QString()));
            } catch (const DecodeError& error) {
                throw DecodeError(path + QLatin1Char('[') + QString::number(i) + QLatin1Char(']') + error.detail());
            }
        }
        return result;
    }
};

// An object read as a map from its keys to values of one type.
template <class T> struct JsonDecode<QMap<QString, T>>
{
    static QMap<QString, T> decode(const QJsonValue& value, const QString& path)
    {
        const QJsonObject object = JsonDecode<QJsonObject>::decode(value, path);
        QMap<QString, T> result;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            try {
                if (it->isNull()) {
                    throw DecodeError(QStringLiteral(" is null"));
                }
                result.insert(it.key(), JsonDecode<T>::decode(*it, QString()));
            } catch (const DecodeError& error) {
                throw DecodeError(path + QLatin1Char('.') + it.key() + error.detail());
            }
        }
        return result;
    }
};

// Writes a JSON value compactly; QJsonObject keeps its keys sorted.
QByteArray compactJson(const QJsonObject& object);
QByteArray compactJson(const QJsonArray& array);

} // namespace pelorin
