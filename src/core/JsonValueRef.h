#pragma once

#include "core/JsonTape.h"

#include <QJsonValue>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The members of one object laid out for lookups by key, for an object read key by key (a record):
// its keys are found once, then a lookup compares the wanted key's length with four keys' lengths
// at a time and the text only of keys of that length. Built only for objects whose keys are
// unique and plain ASCII (so at most one key can match); others are searched in the tape.
class JsonMemberIndex
{
public:
    static constexpr int capacity = 32;

    // False when the object does not qualify; the index is then unusable.
    bool build(const JsonValueRef& object)
    {
        const JsonTape& tape = object.tape();
        if (!tape.hasUniqueKeys(object.index())) {
            return false;
        }
        quint32 count = 0;
        for (JsonValueRef::Cursor c = object.children(); !c.atEnd(); c.index = tape.next(c.index + 1)) {
            const quint32 length = tape.plainLength(c.index);
            if (count == capacity || length == JsonTape::notPlain) {
                return false;
            }
            m_keys[count] = c.index;
            m_lengths[count] = length;
            ++count;
        }
        for (quint32 pad = count; pad % 4 != 0; ++pad) {
            m_lengths[pad] = JsonTape::notPlain;
        }
        m_count = count;
        return true;
    }

    std::optional<JsonValueRef> find(const JsonTape& tape, const QString& key) const
    {
        if (key.size() >= qsizetype(JsonTape::notPlain)) {
            return std::nullopt;
        }
        const auto want = static_cast<quint32>(key.size());
        std::uint32_t candidates = 0;
#if defined(__SSE2__)
        const __m128i wanted = _mm_set1_epi32(static_cast<int>(want));
        for (quint32 i = 0; i < m_count; i += 4) {
            const __m128i lengths = _mm_load_si128(reinterpret_cast<const __m128i*>(m_lengths + i));
            const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(lengths, wanted)));
            candidates |= std::uint32_t(same) << i;
        }
#else
        for (quint32 i = 0; i < m_count; ++i) {
            candidates |= std::uint32_t(m_lengths[i] == want) << i;
        }
#endif
        for (; candidates != 0; candidates &= candidates - 1) {
            const quint32 index = m_keys[__builtin_ctz(candidates)];
            if (tape.stringEquals(index, key)) {
                return JsonValueRef(tape, index + 1);
            }
        }
        return std::nullopt;
    }

private:
    quint32 m_count = 0;
    alignas(16) quint32 m_lengths[capacity];
    quint32 m_keys[capacity];
};

} // namespace pelorin
