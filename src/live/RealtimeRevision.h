#pragma once

#include "core/JsonReader.h"

#include <QHashFunctions>
#include <QJsonValue>
#include <QString>
#include <compare>

namespace pelorin {

// A position within one generation of a stream: an unsigned 64-bit number. On the wire it is always
// a JSON string of decimal digits, never a JSON number, so no reader rounds it. Equal, hashed and
// ordered by value.
struct RealtimeRevision
{
    quint64 value = 0;

    bool operator==(const RealtimeRevision&) const = default;
    std::strong_ordering operator<=>(const RealtimeRevision&) const = default;

    // Accepts exactly the shortest decimal text of a value: 1 to 20 ASCII digits, no sign, space,
    // point or exponent, no leading zero except "0" itself, at most 18446744073709551615. Anything else
    // throws RealtimeWireError "revision". Hence text() gives back exactly the text that was read.
    static RealtimeRevision fromText(const QString& text);

    // The decimal text without leading zeros ("0" for zero).
    QString text() const { return QString::number(value); }
    QJsonValue toJson() const { return text(); }
};

inline size_t qHash(const RealtimeRevision& revision, size_t seed = 0) noexcept
{
    return ::qHash(revision.value, seed);
}

// A revision in a frame: a JSON string (anything else is the reader's type error) that obeys fromText.
template <> struct JsonDecode<RealtimeRevision>
{
    static RealtimeRevision decode(const QJsonValue& value, const QString& path)
    {
        return RealtimeRevision::fromText(JsonDecode<QString>::decode(value, path));
    }
};

} // namespace pelorin
