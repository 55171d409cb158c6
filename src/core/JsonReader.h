#pragma once

#include "core/Error.h"
#include "core/JsonTape.h"
#include "core/JsonValueRef.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <concepts>
#include <limits>
#include <memory>
#include <optional>

namespace pelorin {

class JsonReader;

// Writes a JSON value compactly; QJsonObject keeps its keys sorted.
QByteArray compactJson(const QJsonObject& object);
QByteArray compactJson(const QJsonArray& array);

// How one JSON value becomes a T. Specialised for the primitive types below; a record type
// decodes through its `static T decode(const JsonReader&)`. Decoders read a JsonValueRef (a value
// in place in the validated body); the overloads taking a QJsonValue serve decoders written
// against Qt's values, which a JsonValueRef converts to.
template <class T> struct JsonDecode;

// Strict reading of one JSON object: the JSON type is checked before every read, an absent key and
// null are alike for optional keys, integers must be whole and in range, and any failure throws a
// DecodeError that names the key path. The whole body is validated before anything is read, so
// broken JSON anywhere fails it, and no document tree is built: values are read from the body.
class JsonReader
{
public:
    // Paths in failures are relative to this object; the levels above prefix their part of the
    // path while the failure passes through them, so no path text is built while decoding succeeds.
    explicit JsonReader(JsonValueRef object, QString path = {})
        : m_value(object), m_hint(object.index() + 1), m_end(object.tape().end(object.index())),
          // Keys that may repeat are searched in full, so that the last one counts.
          m_indexState(object.tape().hasUniqueKeys(object.index()) ? IndexState::unbuilt : IndexState::unusable),
          m_path(std::move(path)), m_owner(object.tape().weak_from_this().lock())
    {}
    // A reader over a Qt object (written out and read back: for tests and odd callers).
    explicit JsonReader(const QJsonObject& object, QString path = {});

    // Parses a body that must hold one JSON object.
    static JsonReader fromBody(const QByteArray& body);
    // Parses a body that must hold one JSON value of any kind, under the same rules, as a Qt value.
    static QJsonValue valueFromBody(const QByteArray& body);

    // The object as a Qt value (built on each call).
    QJsonObject object() const { return m_value.toQJsonValue().toObject(); }
    const JsonValueRef& value() const { return m_value; }
    const QString& path() const { return m_path; }
    QString pathOf(const QString& key) const { return m_path + QLatin1Char('.') + key; }

    // True when the key is present and not null.
    bool has(const QString& key) const
    {
        const std::optional<JsonValueRef> value = member(key);
        return value && !value->isNull();
    }

    template <class T> T required(const QString& key) const
    {
        const std::optional<JsonValueRef> value = member(key);
        if (!value) {
            throw DecodeError(pathOf(key) + QStringLiteral(" is missing"));
        }
        if (value->isNull()) {
            throw DecodeError(pathOf(key) + QStringLiteral(" is null"));
        }
        return decodeAt<T>(*value, key);
    }

    template <class T> std::optional<T> optional(const QString& key) const
    {
        const std::optional<JsonValueRef> value = member(key);
        if (!value || value->isNull()) {
            return std::nullopt;
        }
        return decodeAt<T>(*value, key);
    }

    // Decodes a whole body as T (a record, a list, ...).
    template <class T> static T decodeBody(const QByteArray& body)
    {
        const JsonTape tape(body);
        try {
            return JsonDecode<T>::decode(JsonValueRef(tape, 0), QString());
        } catch (const DecodeError& error) {
            throw DecodeError(QLatin1Char('$') + error.detail());
        }
    }

    // Decodes a Qt value as T under the same rules (for decoders written against Qt's values).
    template <class T> static T decodeQtValue(const QJsonValue& value, const QString& path)
    {
        const JsonTape tape(compactJson(QJsonArray{value}));
        return JsonDecode<T>::decode(JsonValueRef(tape, 1), path);
    }

    [[noreturn]] static void fail(const QString& path, const char* expected);

private:
    // The member with the key; of duplicate keys the last one. Records read keys mostly in the
    // order they are written, so the member after the last one found is tried first; the first
    // miss lays out the object's members for lookups by key (see JsonMemberIndex) where it can.
    std::optional<JsonValueRef> member(const QString& key) const
    {
        if (m_indexState == IndexState::unbuilt) {
            const JsonTape& tape = m_value.tape();
            if (m_hint < m_end && tape.stringEquals(m_hint, key)) {
                const quint32 found = m_hint;
                m_hint = tape.next(found + 1);
                return JsonValueRef(tape, found + 1);
            }
        }
        return memberBeyondHint(key);
    }
    std::optional<JsonValueRef> memberBeyondHint(const QString& key) const;

    template <class T> static T decodeAt(const JsonValueRef& value, const QString& key)
    {
        try {
            return JsonDecode<T>::decode(value, QString());
        } catch (const DecodeError& error) {
            throw DecodeError(QLatin1Char('.') + key + error.detail());
        }
    }

    JsonValueRef m_value;
    // Where the next key lookup starts (see JsonValueRef::member), and the index past the object.
    mutable quint32 m_hint;
    quint32 m_end;
    enum class IndexState : quint8
    {
        unbuilt,
        built,
        unusable,
    };
    mutable IndexState m_indexState = IndexState::unbuilt;
    mutable JsonMemberIndex m_index;
    QString m_path;
    // Keeps the body alive for a reader made by fromBody; decodeBody's readers live within the call.
    std::shared_ptr<const JsonTape> m_owner;
};

template <> struct JsonDecode<QString>
{
    static QString decode(const JsonValueRef& value, const QString& path)
    {
        if (value.kind() != JsonTape::Kind::String) {
            JsonReader::fail(path, "a string");
        }
        return value.toString();
    }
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
    static bool decode(const JsonValueRef& value, const QString& path)
    {
        if (value.kind() != JsonTape::Kind::Bool) {
            JsonReader::fail(path, "a boolean");
        }
        return value.toBool();
    }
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
    static double decode(const JsonValueRef& value, const QString& path)
    {
        if (value.kind() != JsonTape::Kind::Number) {
            JsonReader::fail(path, "a number");
        }
        const std::optional<double> number = value.tape().doubleAt(value.index());
        if (!number) {
            JsonReader::fail(path, "a number in range");
        }
        return *number;
    }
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
    static qint64 decode(const JsonValueRef& value, const QString& path)
    {
        if (value.kind() != JsonTape::Kind::Number) {
            JsonReader::fail(path, "an integer");
        }
        // Decided on the decimal text, so no double rounding widens the range.
        const std::optional<qint64> integer = value.tape().integerAt(value.index());
        if (!integer) {
            JsonReader::fail(path, "a whole number in range");
        }
        return *integer;
    }
    static qint64 decode(const QJsonValue& value, const QString& path);
};

template <> struct JsonDecode<int>
{
    template <class Value> static int decode(const Value& value, const QString& path)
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
    static QJsonObject decode(const JsonValueRef& value, const QString& path)
    {
        if (!value.isObject()) {
            JsonReader::fail(path, "an object");
        }
        return value.toQJsonValue().toObject();
    }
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
    static QJsonArray decode(const JsonValueRef& value, const QString& path)
    {
        if (!value.isArray()) {
            JsonReader::fail(path, "an array");
        }
        return value.toQJsonValue().toArray();
    }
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
    static QJsonValue decode(const JsonValueRef& value, const QString&) { return value.toQJsonValue(); }
    static QJsonValue decode(const QJsonValue& value, const QString&) { return value; }
};

template <> struct JsonDecode<JsonReader>
{
    static JsonReader decode(const JsonValueRef& value, const QString& path)
    {
        if (!value.isObject()) {
            JsonReader::fail(path, "an object");
        }
        return JsonReader(value, path);
    }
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
    static T decode(const JsonValueRef& value, const QString& path)
    {
        return T::decode(JsonDecode<JsonReader>::decode(value, path));
    }
    static T decode(const QJsonValue& value, const QString& path) { return JsonReader::decodeQtValue<T>(value, path); }
};

// A list: one bad element fails the whole list. A null element is an error, as for any value.
// The list is sized exactly, so it holds no growth slack.
template <class T> struct JsonDecode<QList<T>>
{
    static QList<T> decode(const JsonValueRef& value, const QString& path)
    {
        if (!value.isArray()) {
            JsonReader::fail(path, "an array");
        }
        const JsonTape& tape = value.tape();
        QList<T> result;
        result.reserve(value.count());
        qsizetype i = 0;
        for (JsonValueRef::Cursor c = value.children(); !c.atEnd(); c.index = tape.next(c.index), ++i) {
            const JsonValueRef element(tape, c.index);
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
    static QList<T> decode(const QJsonValue& value, const QString& path)
    {
        return JsonReader::decodeQtValue<QList<T>>(value, path);
    }
};

// True when a member after the cursor's has the same key.
inline bool hasLaterMember(const JsonTape& tape, JsonValueRef::Cursor c, const QString& key)
{
    for (c.index = tape.next(c.index + 1); !c.atEnd(); c.index = tape.next(c.index + 1)) {
        if (tape.stringEquals(c.index, key)) {
            return true;
        }
    }
    return false;
}

// An object read as a map from its keys to values of one type; of duplicate keys the last counts.
template <class T> struct JsonDecode<QMap<QString, T>>
{
    static QMap<QString, T> decode(const JsonValueRef& value, const QString& path)
    {
        if (!value.isObject()) {
            JsonReader::fail(path, "an object");
        }
        const JsonTape& tape = value.tape();
        QMap<QString, T> result;
        for (JsonValueRef::Cursor c = value.children(); !c.atEnd(); c.index = tape.next(c.index + 1)) {
            const QString key = tape.stringAt(c.index);
            const JsonValueRef member(tape, c.index + 1);
            try {
                if (member.isNull()) {
                    throw DecodeError(QStringLiteral(" is null"));
                }
                result.insert(key, JsonDecode<T>::decode(member, QString()));
            } catch (const DecodeError& error) {
                if (hasLaterMember(tape, c, key)) {
                    continue; // a later duplicate replaces this value
                }
                throw DecodeError(path + QLatin1Char('.') + key + error.detail());
            }
        }
        return result;
    }
    static QMap<QString, T> decode(const QJsonValue& value, const QString& path)
    {
        return JsonReader::decodeQtValue<QMap<QString, T>>(value, path);
    }
};

} // namespace pelorin
