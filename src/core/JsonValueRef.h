#pragma once

#include "core/JsonTape.h"

#include <QJsonValue>
#include <optional>

namespace pelorin {

// One value of a JsonTape, read in place. Valid while its tape lives.
class JsonValueRef
{
public:
    JsonValueRef(const JsonTape& tape, quint32 index) : m_tape(&tape), m_index(index) {}

    const JsonTape& tape() const { return *m_tape; }
    quint32 index() const { return m_index; }
    JsonTape::Kind kind() const { return m_tape->kind(m_index); }
    bool isNull() const { return kind() == JsonTape::Kind::Null; }
    bool isObject() const { return kind() == JsonTape::Kind::Object; }
    bool isArray() const { return kind() == JsonTape::Kind::Array; }

    // Readers of a value already known to be of that kind.
    bool toBool() const { return m_tape->boolAt(m_index); }
    QString toString() const { return m_tape->stringAt(m_index); }

    // A container's values in order; for an object, key and value alternate.
    struct Cursor
    {
        const JsonTape* tape;
        quint32 index;
        quint32 end;
        bool atEnd() const { return index >= end; }
    };
    Cursor children() const { return Cursor{m_tape, m_index + 1, m_tape->end(m_index)}; }

    // The number of elements of an array or members of an object.
    qsizetype count() const
    {
        const bool object = isObject();
        qsizetype n = 0;
        for (Cursor c = children(); !c.atEnd(); ++n) {
            c.index = object ? m_tape->next(c.index + 1) : m_tape->next(c.index);
        }
        return n;
    }

    // The value of an object's member; of duplicate keys the last one counts.
    std::optional<JsonValueRef> member(const QString& key) const
    {
        std::optional<JsonValueRef> found;
        for (Cursor c = children(); !c.atEnd(); c.index = m_tape->next(c.index + 1)) {
            if (m_tape->stringEquals(c.index, key)) {
                found.emplace(*m_tape, c.index + 1);
            }
        }
        return found;
    }

    // The same, starting the search at the member whose key entry is `*hint` (records read keys
    // mostly in the order they are written) and leaving there the one after the match. Where keys
    // may repeat, every key is seen so that the last one counts.
    std::optional<JsonValueRef> member(const QString& key, quint32* hint) const
    {
        const quint32 first = m_index + 1;
        const quint32 end = m_tape->end(m_index);
        if (!m_tape->hasUniqueKeys(m_index) || *hint < first || *hint >= end) {
            *hint = first;
            if (!m_tape->hasUniqueKeys(m_index)) {
                return member(key);
            }
        }
        const quint32 start = *hint;
        for (quint32 i = start; i < end; i = m_tape->next(i + 1)) {
            if (m_tape->stringEquals(i, key)) {
                *hint = m_tape->next(i + 1);
                return JsonValueRef(*m_tape, i + 1);
            }
        }
        for (quint32 i = first; i < start; i = m_tape->next(i + 1)) {
            if (m_tape->stringEquals(i, key)) {
                *hint = m_tape->next(i + 1);
                return JsonValueRef(*m_tape, i + 1);
            }
        }
        return std::nullopt;
    }

    // A Qt value with the same content (objects keep the last of duplicate keys). For the few
    // readers that want one; the decoders read the tape directly.
    QJsonValue toQJsonValue() const;
    operator QJsonValue() const { return toQJsonValue(); }

private:
    const JsonTape* m_tape;
    quint32 m_index;
};

} // namespace pelorin
