#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelorin {

// A validated index of one JSON text. One pass checks the whole text against the JSON grammar
// (strict UTF-8, escapes, numbers, nesting) and records where each value and key starts, so reads
// go straight to a value in the text without building a document tree. An entry takes eight
// bytes; a container's entry also holds the index past its last descendant, so skipping a value is
// one step.
//
// Reading is not thread-safe: short texts read from the tape are shared through a small cache
// (see stringAt), so one tape is read by one thread at a time.
class JsonTape : public std::enable_shared_from_this<JsonTape>
{
public:
    enum class Kind : quint8
    {
        Null,
        Bool,
        Number,
        String,
        Array,
        Object,
    };

    // Nesting deeper than this is refused, which bounds every recursion over the values.
    static constexpr int maxDepth = 512;

    // Throws DecodeError "$ is not valid JSON" unless the text is exactly one JSON value with
    // optional white space around it. The text is shared, not copied.
    explicit JsonTape(QByteArray text);

    JsonTape(const JsonTape&) = delete;
    JsonTape& operator=(const JsonTape&) = delete;

    const QByteArray& text() const { return m_text; }
    quint32 size() const { return m_size; }

    Kind kind(quint32 index) const
    {
        // Decided by the value's first byte, which the parse has checked.
        static constexpr std::array<Kind, 256> kinds = [] {
            std::array<Kind, 256> table{};
            table.fill(Kind::Number);
            table['{'] = Kind::Object;
            table['['] = Kind::Array;
            table['"'] = Kind::String;
            table['t'] = Kind::Bool;
            table['f'] = Kind::Bool;
            table['n'] = Kind::Null;
            return table;
        }();
        return kinds[static_cast<unsigned char>(m_data[m_entries[index].offset & offsetMask])];
    }
    bool isContainer(quint32 index) const { return m_entries[index].offset & containerBit; }
    // The index past the value at `index` and everything inside it.
    quint32 next(quint32 index) const { return isContainer(index) ? m_entries[index].extra : index + 1; }
    // For an object: true unless two of its keys may be the same text (then the last one counts
    // and a lookup must see every key).
    bool hasUniqueKeys(quint32 index) const { return !(m_entries[index].offset & duplicateBit); }
    // For a container: the index past its last descendant.
    quint32 end(quint32 index) const { return m_entries[index].extra; }

    bool boolAt(quint32 index) const { return m_data[m_entries[index].offset & offsetMask] == 't'; }
    // The string at `index`. A short text without escapes that the body repeats (a unit, a state, a
    // key) comes back as a shared copy of the QString made for its first occurrence, so a large
    // body makes one allocation per distinct short text rather than one per occurrence.
    QString stringAt(quint32 index) const;
    // True when the string at `index` equals `key`, compared without building a QString when the
    // text is plain ASCII (no escape, no multi-byte character).
    bool stringEquals(quint32 index, const QString& key) const
    {
        const Entry entry = m_entries[index];
        if (entry.extra & (escapedBit | wideBit)) {
            return stringEqualsSlow(index, key);
        }
        return entry.extra == quint32(key.size()) &&
               equalsLatin1(m_data + entry.offset + 1, QStringView(key).utf16(), entry.extra);
    }

    // The byte length of the string at `index` when it is plain ASCII (no escape, no multi-byte
    // character); otherwise notPlain, which no QString's size equals.
    static constexpr quint32 notPlain = ~0u;
    quint32 plainLength(quint32 index) const
    {
        const quint32 extra = m_entries[index].extra;
        return extra & (escapedBit | wideBit) ? notPlain : extra;
    }

    // True when the n bytes of `text` (ASCII) equal the n UTF-16 units of `key`.
    static bool equalsLatin1(const char* text, const char16_t* key, quint32 n)
    {
#if defined(__SSE2__)
        // Eight or four units at a time, the last group overlapping the one before; every load
        // stays within the n units of both sides.
        const __m128i zero = _mm_setzero_si128();
        if (n >= 8) {
            auto same8 = [&](quint32 i) {
                const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + i));
                const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + i));
                return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_unpacklo_epi8(bytes, zero), units)) == 0xFFFF;
            };
            for (quint32 i = 0; i + 8 < n; i += 8) {
                if (!same8(i)) {
                    return false;
                }
            }
            return same8(n - 8);
        }
        if (n >= 4) {
            auto same4 = [&](quint32 i) {
                std::int32_t word;
                std::memcpy(&word, text + i, 4);
                const __m128i bytes = _mm_cvtsi32_si128(word);
                const __m128i units = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(key + i));
                return (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_unpacklo_epi8(bytes, zero), units)) & 0xFF) == 0xFF;
            };
            return same4(0) && same4(n - 4);
        }
#endif
        for (quint32 i = 0; i < n; ++i) {
            if (static_cast<unsigned char>(text[i]) != key[i]) {
                return false;
            }
        }
        return true;
    }

    // The number at `index` as an exact 64-bit integer: a whole number written in any form
    // ("12", "1.0e3", "1200e-2") whose value lies in range, decided on the decimal text itself.
    std::optional<qint64> integerAt(quint32 index) const
    {
        const Entry entry = m_entries[index];
        if (!(entry.extra & fractionBit) && entry.extra <= 18) {
            // Plain digits, at most 18 of them: no overflow possible.
            const char* const p = m_data + entry.offset;
            const bool minus = *p == '-';
            const auto value = static_cast<qint64>(digitsValue(p + (minus ? 1 : 0), p + entry.extra));
            return minus ? -value : value;
        }
        return integerAtSlow(index);
    }
    // The number at `index` as the nearest double; nullopt when its magnitude is too large for one.
    std::optional<double> doubleAt(quint32 index) const
    {
        const Entry entry = m_entries[index];
        const char* const p = m_data + entry.offset;
        if (const std::optional<double> quick = exactlyRepresented(p, p + (entry.extra & lengthMask))) {
            return quick;
        }
        return doubleAtSlow(index);
    }

private:
    struct Entry
    {
        // Where the value starts in the text; containerBit marks an object or an array.
        quint32 offset;
        // Container: index past its last descendant. String: byte length between the quotes, with
        // escapedBit when it holds an escape and wideBit when it holds a multi-byte character.
        // Number: length of its text, with fractionBit when it has a point or an exponent.
        // Literal: unused.
        quint32 extra;
    };
    static constexpr quint32 containerBit = 0x80000000u;
    static constexpr quint32 duplicateBit = 0x40000000u;
    static constexpr quint32 offsetMask = ~(containerBit | duplicateBit);
    static constexpr quint32 escapedBit = 0x80000000u;
    static constexpr quint32 wideBit = 0x40000000u;
    static constexpr quint32 fractionBit = 0x80000000u;
    static constexpr quint32 lengthMask = 0x3FFFFFFFu;

    // A remembered short text: its length and its first and last bytes (see internedString) identify
    // it exactly.
    struct InternSlot
    {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        quint32 length = ~0u;
        QString text;
    };
    static constexpr quint32 internLongest = 16;
    static constexpr int internSlotBits = 8;
    // Below this a body is read too little for the cache to pay for itself.
    static constexpr qsizetype internFromBodySize = 4096;

    static bool isDigit(char c)
    {
        return c >= '0' && c <= '9';
    }
    // The value of eight decimal digits, the first the most significant, a few operations for all
    // eight together.
    static std::uint64_t eightDigits(const char* p)
    {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        v -= 0x3030303030303030ULL;
        v = v * 10 + (v >> 8);
        return (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
                (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
               32;
    }

    // The value of the decimal digits from p to end, fewer than twenty of them.
    static std::uint64_t digitsValue(const char* p, const char* end)
    {
        std::uint64_t value = 0;
        for (; end - p >= 8; p += 8) {
            value = value * 100000000 + eightDigits(p);
        }
        for (; p < end; ++p) {
            value = value * 10 + std::uint64_t(*p - '0');
        }
        return value;
    }

    // The common case of a number with few digits and no exponent: at most fifteen digits make an
    // integer below 2^53, and the power of ten for the point is exact, so one division rounds
    // correctly. nullopt for any other number.
    static std::optional<double> exactlyRepresented(const char* p, const char* end)
    {
        static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const bool negative = *p == '-';
        if (negative) {
            ++p;
        }
        // Fifteen digits and a point at most, so the digits cannot overflow below.
        if (end - p > 16) {
            return std::nullopt;
        }
        std::uint64_t digits = 0;
        const char* q = p;
        for (; q < end && isDigit(*q); ++q) {
            digits = digits * 10 + std::uint64_t(*q - '0');
        }
        int scale = 0;
        if (q < end) {
            if (*q != '.') {
                return std::nullopt; // an exponent: left to the general conversion
            }
            const char* const fraction = ++q;
            for (; q < end && isDigit(*q); ++q) {
                digits = digits * 10 + std::uint64_t(*q - '0');
            }
            if (q != end) {
                return std::nullopt;
            }
            scale = static_cast<int>(end - fraction);
        } else if (end - p > 15) {
            return std::nullopt;
        }
        const double value = double(digits) / powers[scale];
        return negative ? -value : value;
    }

    std::optional<qint64> integerAtSlow(quint32 index) const;
    std::optional<double> doubleAtSlow(quint32 index) const;
    void parse();
    // Makes room for more entries (keeping those before `used`); returns the new array.
    Entry* grow(std::size_t used);
    bool sameKeyBefore(quint32 object, quint32 key) const;
    bool stringEqualsSlow(quint32 index, const QString& key) const;
    QString internedString(const char* text, quint32 length, bool wide) const;

    QByteArray m_text;
    const char* m_data = nullptr;
    // Filled by parse() alone; not value-initialised, as every entry is written before use.
    std::unique_ptr<Entry[]> m_entries;
    std::size_t m_capacity = 0;
    quint32 m_size = 0;
    mutable std::unique_ptr<InternSlot[]> m_interned;
};

} // namespace pelorin
