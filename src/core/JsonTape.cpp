#include "core/JsonTape.h"

#include "core/Error.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace pelorin {

namespace {

[[noreturn]] void invalid()
{
    throw DecodeError(QStringLiteral("$ is not valid JSON"));
}

bool isWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

#if !defined(__SSE2__)
// True when none of the eight bytes ends a plain run of string text: a quote, a backslash, a
// control character or the start of a multi-byte sequence.
bool plainWord(std::uint64_t v)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const std::uint64_t quote = v ^ (ones * '"');
    const std::uint64_t slash = v ^ (ones * '\\');
    const std::uint64_t special = (v - ones * 0x20) | (quote - ones) | (slash - ones);
    return ((special & ~v) | v) & highs ? false : true;
}
#endif

// The first byte at or after p that ends a plain run of string text: a quote, a backslash, a
// control character or the first byte of a multi-byte sequence; `end` when there is none.
const char* skipPlainText(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed compare: bytes from 0x80 up are negative, so they count as below the space too.
        const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                             _mm_cmplt_epi8(v, space));
        const int mask = _mm_movemask_epi8(special);
        if (mask != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
        p += 16;
    }
#else
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (!plainWord(word)) {
            break;
        }
        p += 8;
    }
#endif
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) {
            return p;
        }
        ++p;
    }
    return end;
}

// Checks one multi-byte UTF-8 sequence at p (first byte >= 0x80): no overlong forms, no
// surrogates, nothing above U+10FFFF. Returns its length, or 0 when it is not valid.
int utf8Length(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = p[0];
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) {
            low = 0xA0;
        } else if (c == 0xED) {
            high = 0x9F;
        }
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) {
            low = 0x90;
        } else if (c == 0xF4) {
            high = 0x8F;
        }
    } else {
        return 0;
    }
    if (end - p < length || p[1] < low || p[1] > high) {
        return 0;
    }
    for (int i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

} // namespace

JsonTape::JsonTape(QByteArray text) : m_text(std::move(text)), m_data(m_text.constData())
{
    // Offsets and string lengths are 31-bit; bodies are capped far below that.
    if (m_text.size() >= qsizetype(offsetMask) || m_text.size() >= qsizetype(lengthMask)) {
        throw DecodeError(QStringLiteral("$ is too large"));
    }
    parse();
}

namespace {

// One bit of 64 for a key text, from its length and three of its bytes: equal keys give equal bits,
// so a bit not seen before in an object proves its key new there.
std::uint64_t keyBit(const char* text, quint32 length)
{
    std::uint64_t mix = length;
    if (length > 0) {
        mix |= std::uint64_t(static_cast<unsigned char>(text[0])) << 32 |
               std::uint64_t(static_cast<unsigned char>(text[length - 1])) << 40 |
               std::uint64_t(static_cast<unsigned char>(text[length / 2])) << 48;
    }
    return std::uint64_t(1) << ((mix * 0x9E3779B97F4A7C15ULL) >> 58);
}

} // namespace

JsonTape::Entry* JsonTape::grow(std::size_t used)
{
    // By half again: each growth copies, and the old and the new array are alive together.
    const std::size_t capacity = m_capacity + m_capacity / 2 + 16;
    std::unique_ptr<Entry[]> entries(new Entry[capacity]);
    std::memcpy(entries.get(), m_entries.get(), used * sizeof(Entry));
    m_entries = std::move(entries);
    m_capacity = capacity;
    return m_entries.get();
}

void JsonTape::parse()
{
    const char* const begin = m_data;
    const char* const end = m_data + m_text.size();
    const char* p = begin;

    // About one value or key per eight bytes in typical service bodies; a close estimate keeps the
    // growth copies (and the peak they cause) rare. Every entry starts at its own byte of the
    // text, so the count stays below the text's size and within the 31-bit offsets.
    m_capacity = static_cast<std::size_t>(m_text.size() / 8 + 4);
    m_entries.reset(new Entry[m_capacity]);
    Entry* entries = m_entries.get();
    std::size_t count = 0;
    auto push = [&](quint32 offset, quint32 extra) {
        if (count == m_capacity) [[unlikely]] {
            entries = grow(count);
        }
        entries[count++] = Entry{offset, extra};
    };

    // Open containers, innermost last. Keys in objects are checked for repeats as they come: a
    // key whose bit (see keyBit) is already set is compared with the keys before it. Keys with an
    // escape (which may equal a key written differently) and objects with many members (maps,
    // searched in full anyway) are simply marked as possibly repeating.
    struct Open
    {
        quint32 entry;
        bool object;
        bool mayRepeat;
        quint16 members;
        std::uint64_t keyBits;
    };
    constexpr int largestCompared = 32;
    Open stack[maxDepth];
    int depth = 0;

    auto skipWhite = [&] {
        // Every white-space byte is below '!', every byte that may follow it above.
        while (p < end && static_cast<unsigned char>(*p) <= ' ') {
            if (!isWhite(*p)) {
                invalid();
            }
            ++p;
        }
    };
    // p is at the opening quote: leaves p past the closing one and returns the entry's extra.
    auto scanString = [&]() -> quint32 {
        const char* const start = ++p;
        quint32 flags = 0;
        for (;;) {
            p = skipPlainText(p, end);
            if (p == end) {
                invalid();
            }
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"') {
                break;
            }
            if (c == '\\') {
                flags |= escapedBit;
                if (end - p < 2) {
                    invalid();
                }
                switch (p[1]) {
                case '"':
                case '\\':
                case '/':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't':
                    p += 2;
                    break;
                case 'u':
                    if (end - p < 6 || hexValue(p[2]) < 0 || hexValue(p[3]) < 0 || hexValue(p[4]) < 0 ||
                        hexValue(p[5]) < 0) {
                        invalid();
                    }
                    p += 6;
                    break;
                default:
                    invalid();
                }
            } else if (c < 0x20) {
                invalid();
            } else {
                const int length =
                    utf8Length(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end));
                if (length == 0) {
                    invalid();
                }
                flags |= wideBit;
                p += length;
            }
        }
        const auto length = static_cast<quint32>(p - start);
        ++p;
        return length | flags;
    };
    auto scanDigits = [&] {
#if defined(__SSE2__)
        const __m128i zero = _mm_set1_epi8('0');
        const __m128i nine = _mm_set1_epi8(9);
        while (end - p >= 16) {
            const __m128i value = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), zero);
            const int digits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(value, nine), value));
            if (digits != 0xFFFF) {
                p += __builtin_ctz(static_cast<unsigned>(~digits));
                return;
            }
            p += 16;
        }
#endif
        while (p < end && isDigit(*p)) {
            ++p;
        }
    };
    auto parseNumber = [&] {
        const char* const start = p;
        if (*p == '-') {
            ++p;
        }
        if (p >= end || !isDigit(*p)) {
            invalid();
        }
        if (*p == '0') {
            ++p;
        } else {
            scanDigits();
        }
        quint32 fraction = 0;
        if (p < end && *p == '.') {
            fraction = fractionBit;
            ++p;
            if (p >= end || !isDigit(*p)) {
                invalid();
            }
            scanDigits();
        }
        if (p < end && (*p == 'e' || *p == 'E')) {
            fraction = fractionBit;
            ++p;
            if (p < end && (*p == '+' || *p == '-')) {
                ++p;
            }
            if (p >= end || !isDigit(*p)) {
                invalid();
            }
            scanDigits();
        }
        push(static_cast<quint32>(start - begin), static_cast<quint32>(p - start) | fraction);
    };
    auto parseLiteral = [&](const char* word, std::size_t length) {
        if (std::size_t(end - p) < length || std::memcmp(p, word, length) != 0) {
            invalid();
        }
        push(static_cast<quint32>(p - begin), 0);
        p += length;
    };
    auto open = [&](bool object) {
        if (depth == maxDepth) {
            invalid();
        }
        stack[depth++] = Open{static_cast<quint32>(count), object, false, 0, 0};
        push(static_cast<quint32>(p - begin) | containerBit, 0);
        ++p;
    };
    auto close = [&] {
        const Open& container = stack[--depth];
        Entry& entry = entries[container.entry];
        entry.extra = static_cast<quint32>(count);
        if (container.mayRepeat) {
            entry.offset |= duplicateBit;
        }
        ++p;
    };

    // A small state machine: `value` reads one value, `key` a key and its colon, `after` what
    // follows a value.
value:
    skipWhite();
    if (p >= end) {
        invalid();
    }
    switch (*p) {
    case '{':
        open(true);
        skipWhite();
        if (p < end && *p == '}') {
            close();
            goto after;
        }
        goto key;
    case '[':
        open(false);
        skipWhite();
        if (p < end && *p == ']') {
            close();
            goto after;
        }
        goto value;
    case '"': {
        const quint32 offset = static_cast<quint32>(p - begin);
        push(offset, scanString());
        goto after;
    }
    case 't':
        parseLiteral("true", 4);
        goto after;
    case 'f':
        parseLiteral("false", 5);
        goto after;
    case 'n':
        parseLiteral("null", 4);
        goto after;
    default:
        parseNumber();
        goto after;
    }

key : {
    skipWhite();
    if (p >= end || *p != '"') {
        invalid();
    }
    const auto offset = static_cast<quint32>(p - begin);
    const quint32 extra = scanString();
    const auto index = static_cast<quint32>(count);
    push(offset, extra);
    Open& object = stack[depth - 1];
    if (!object.mayRepeat) {
        if (++object.members > largestCompared || (extra & escapedBit)) {
            object.mayRepeat = true;
        } else {
            const std::uint64_t bit = keyBit(m_data + offset + 1, extra & lengthMask);
            if ((object.keyBits & bit) && sameKeyBefore(object.entry, index)) {
                object.mayRepeat = true;
            }
            object.keyBits |= bit;
        }
    }
    skipWhite();
    if (p >= end || *p != ':') {
        invalid();
    }
    ++p;
    goto value;
}

after:
    skipWhite();
    if (depth == 0) {
        if (p != end) {
            invalid();
        }
        m_size = static_cast<quint32>(count);
        return;
    }
    if (p >= end) {
        invalid();
    }
    if (*p == ',') {
        ++p;
        if (stack[depth - 1].object) {
            goto key;
        }
        goto value;
    }
    if (*p == (stack[depth - 1].object ? '}' : ']')) {
        close();
        goto after;
    }
    invalid();
}

bool JsonTape::sameKeyBefore(quint32 object, quint32 key) const
{
    // Keys are compared as written (none of these holds an escape).
    const Entry entry = m_entries[key];
    for (quint32 other = object + 1; other < key; other = next(other + 1)) {
        const Entry candidate = m_entries[other];
        if (candidate.extra == entry.extra &&
            std::memcmp(m_data + candidate.offset + 1, m_data + entry.offset + 1, entry.extra & lengthMask) == 0) {
            return true;
        }
    }
    return false;
}

QString JsonTape::stringAt(quint32 index) const
{
    const Entry entry = m_entries[index];
    const char* p = m_data + entry.offset + 1;
    const quint32 length = entry.extra & lengthMask;
    if (!(entry.extra & escapedBit)) {
        if (length <= internLongest && length > 0 && m_text.size() >= internFromBodySize) {
            return internedString(p, length, entry.extra & wideBit);
        }
        if (!(entry.extra & wideBit)) {
            return QString::fromLatin1(p, length);
        }
        return QString::fromUtf8(p, length);
    }
    // Escapes: runs between them are converted as UTF-8, each escape appended as its UTF-16 unit.
    const char* const end = p + length;
    QString result;
    result.reserve(length);
    while (p < end) {
        const char* run = p;
        while (p < end && *p != '\\') {
            ++p;
        }
        if (p != run) {
            result.append(QString::fromUtf8(run, p - run));
        }
        if (p == end) {
            break;
        }
        const char c = p[1];
        p += 2;
        switch (c) {
        case 'b':
            result.append(QLatin1Char('\b'));
            break;
        case 'f':
            result.append(QLatin1Char('\f'));
            break;
        case 'n':
            result.append(QLatin1Char('\n'));
            break;
        case 'r':
            result.append(QLatin1Char('\r'));
            break;
        case 't':
            result.append(QLatin1Char('\t'));
            break;
        case 'u': {
            const int unit = (hexValue(p[0]) << 12) | (hexValue(p[1]) << 8) | (hexValue(p[2]) << 4) | hexValue(p[3]);
            result.append(QChar(static_cast<char16_t>(unit)));
            p += 4;
            break;
        }
        default:
            result.append(QLatin1Char(c));
            break;
        }
    }
    return result;
}

QString JsonTape::internedString(const char* text, quint32 length, bool wide) const
{
    // Without escapes, equal bytes are equal texts. Up to sixteen bytes, the first and the last
    // eight (or four, or every byte of a shorter one), overlapping, and the length say exactly which
    // bytes they are.
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    if (length >= 8) {
        std::memcpy(&head, text, 8);
        std::memcpy(&tail, text + length - 8, 8);
    } else if (length >= 4) {
        std::uint32_t first;
        std::uint32_t last;
        std::memcpy(&first, text, 4);
        std::memcpy(&last, text + length - 4, 4);
        head = first | std::uint64_t(last) << 32;
    } else {
        const auto byte = [&](quint32 i) { return std::uint64_t(static_cast<unsigned char>(text[i])); };
        head = byte(0) | byte(length / 2) << 8 | byte(length - 1) << 16;
    }
    if (!m_interned) {
        m_interned = std::make_unique<InternSlot[]>(std::size_t(1) << internSlotBits);
    }
    const std::uint64_t hash = (head * 0x9E3779B97F4A7C15ULL) ^ (tail * 0xC2B2AE3D27D4EB4FULL) ^ length;
    InternSlot& slot = m_interned[(hash * 0xFF51AFD7ED558CCDULL) >> (64 - internSlotBits)];
    if (slot.length != length || slot.head != head || slot.tail != tail) {
        slot.text = wide ? QString::fromUtf8(text, length) : QString::fromLatin1(text, length);
        slot.head = head;
        slot.tail = tail;
        slot.length = length;
    }
    return slot.text;
}

bool JsonTape::stringEqualsSlow(quint32 index, const QString& key) const
{
    // A text with an escape or a multi-byte character: compared as the text it stands for.
    return stringAt(index) == key;
}

std::optional<qint64> JsonTape::integerAtSlow(quint32 index) const
{
    const Entry entry = m_entries[index];
    const char* p = m_data + entry.offset;
    const char* const end = p + (entry.extra & lengthMask);
    const bool negative = *p == '-';
    if (negative) {
        ++p;
    }
    // The digits before and after the point, read as one digit string, with the exponent moved to
    // the end: value = digits x 10^(exponent - fraction length).
    const char* const intBegin = p;
    while (p < end && isDigit(*p)) {
        ++p;
    }
    const char* const intEnd = p;
    const char* fracBegin = p;
    const char* fracEnd = p;
    if (p < end && *p == '.') {
        fracBegin = ++p;
        while (p < end && isDigit(*p)) {
            ++p;
        }
        fracEnd = p;
    }
    qint64 exponent = 0;
    if (p < end) {
        ++p; // 'e' or 'E'
        bool negativeExponent = false;
        if (*p == '+' || *p == '-') {
            negativeExponent = *p == '-';
            ++p;
        }
        for (; p < end; ++p) {
            // Beyond this no whole number in range can come out, whatever the digits.
            exponent = std::min<qint64>(exponent * 10 + (*p - '0'), 1'000'000'000'000LL);
        }
        if (negativeExponent) {
            exponent = -exponent;
        }
    }
    exponent -= fracEnd - fracBegin;

    // Significant digits: from the first to the last non-zero digit; trailing zeros join the exponent.
    auto digitAt = [&](qint64 i) {
        const qint64 intLength = intEnd - intBegin;
        return i < intLength ? intBegin[i] : fracBegin[i - intLength];
    };
    const qint64 total = (intEnd - intBegin) + (fracEnd - fracBegin);
    qint64 first = 0;
    while (first < total && digitAt(first) == '0') {
        ++first;
    }
    if (first == total) {
        return 0;
    }
    qint64 last = total - 1;
    while (digitAt(last) == '0') {
        --last;
    }
    exponent += total - 1 - last;
    const qint64 significant = last - first + 1;
    if (exponent < 0 || significant + exponent > 19) {
        return std::nullopt;
    }
    // At most 19 digits: below 10^19, which fits in 64 unsigned bits.
    std::uint64_t value = 0;
    for (qint64 i = first; i <= last; ++i) {
        value = value * 10 + std::uint64_t(digitAt(i) - '0');
    }
    for (qint64 i = 0; i < exponent; ++i) {
        value *= 10;
    }
    constexpr std::uint64_t maxPositive = std::uint64_t(std::numeric_limits<qint64>::max());
    if (!negative) {
        if (value > maxPositive) {
            return std::nullopt;
        }
        return static_cast<qint64>(value);
    }
    if (value > maxPositive + 1) {
        return std::nullopt;
    }
    return value == maxPositive + 1 ? std::numeric_limits<qint64>::min() : -static_cast<qint64>(value);
}

std::optional<double> JsonTape::doubleAtSlow(quint32 index) const
{
    const Entry entry = m_entries[index];
    const char* const p = m_data + entry.offset;
    const quint32 length = entry.extra & lengthMask;
    double value = 0;
    const auto [ptr, error] = std::from_chars(p, p + length, value);
    if (error == std::errc::result_out_of_range) {
        // Too small for a double is zero (with its sign); too large is no number a double can hold.
        const char* e = p;
        while (e < p + length && *e != 'e' && *e != 'E') {
            ++e;
        }
        if (e + 1 < p + length && e[1] == '-') {
            return *p == '-' ? -0.0 : 0.0;
        }
        return std::nullopt;
    }
    if (error != std::errc() || ptr != p + length) {
        return std::nullopt;
    }
    return value;
}

} // namespace pelorin
