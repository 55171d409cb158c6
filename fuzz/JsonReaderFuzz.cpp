// The validating reader on any bytes: a body it accepts reads back in full, every number gives
// consistent integer and double readings, and what it writes out reads back the same.

#include "core/JsonReader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cstdlib>

using namespace pelorin;

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Cleared when a number is too large for a double: Qt writes such a value as null.
bool writable = true;

void walk(const JsonValueRef& value)
{
    const JsonTape& tape = value.tape();
    switch (value.kind()) {
    case JsonTape::Kind::Number: {
        const std::optional<qint64> integer = tape.integerAt(value.index());
        const std::optional<double> number = tape.doubleAt(value.index());
        // A whole number in range is also a double, and the nearest double to the same value.
        if (integer) {
            check(number.has_value() && static_cast<double>(*integer) == *number);
        }
        writable = writable && number.has_value();
        break;
    }
    case JsonTape::Kind::String:
        (void)value.toString();
        break;
    case JsonTape::Kind::Array:
        for (JsonValueRef::Cursor c = value.children(); !c.atEnd(); c.index = tape.next(c.index)) {
            walk(JsonValueRef(tape, c.index));
        }
        break;
    case JsonTape::Kind::Object:
        for (JsonValueRef::Cursor c = value.children(); !c.atEnd(); c.index = tape.next(c.index + 1)) {
            const QString key = tape.stringAt(c.index);
            // The last member with the key is found, with or without a starting hint.
            quint32 last = c.index;
            for (JsonValueRef::Cursor d = c; !d.atEnd(); d.index = tape.next(d.index + 1)) {
                if (tape.stringAt(d.index) == key) {
                    last = d.index;
                }
            }
            const std::optional<JsonValueRef> found = value.member(key);
            check(found && found->index() == last + 1);
            quint32 hint = c.index;
            const std::optional<JsonValueRef> hinted = value.member(key, &hint);
            check(hinted && hinted->index() == last + 1);
            walk(JsonValueRef(tape, c.index + 1));
        }
        break;
    default:
        break;
    }
}

// Equal values, numbers compared by value: a whole double that Qt writes with an exponent reads
// back as an integer, which QJsonValue's own comparison calls unequal.
bool sameValue(const QJsonValue& a, const QJsonValue& b)
{
    if (a.isDouble() && b.isDouble()) {
        return a.toDouble() == b.toDouble();
    }
    if (a.isArray() && b.isArray()) {
        const QJsonArray x = a.toArray();
        const QJsonArray y = b.toArray();
        if (x.size() != y.size()) {
            return false;
        }
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!sameValue(x.at(i), y.at(i))) {
                return false;
            }
        }
        return true;
    }
    if (a.isObject() && b.isObject()) {
        const QJsonObject x = a.toObject();
        const QJsonObject y = b.toObject();
        if (x.keys() != y.keys()) {
            return false;
        }
        for (auto it = x.constBegin(); it != x.constEnd(); ++it) {
            if (!sameValue(it.value(), y.value(it.key()))) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const JsonTape tape(body);
        const JsonValueRef root(tape, 0);
        writable = true;
        walk(root);
        if (!writable) {
            return 0;
        }
        // Written out by Qt and read again, the value is the same.
        const QJsonValue value = root.toQJsonValue();
        const JsonTape again(compactJson(QJsonArray{value}));
        check(sameValue(JsonValueRef(again, 1).toQJsonValue(), value));
    } catch (const DecodeError&) {
    }
    return 0;
}
