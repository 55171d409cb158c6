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

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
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

// The common case of a number with few digits and a small exponent: its digits are an integer below
// 2^53 and the power of ten is exact, so one multiplication or division rounds correctly.
std::optional<double> exactlyRepresented(const char* p, const char* end)
{
    constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = *p == '-';
    if (negative) {
        ++p;
    }
    std::uint64_t digits = 0;
    int count = 0;
    int scale = 0;
    for (; p < end && isDigit(*p); ++p) {
        digits = digits * 10 + std::uint64_t(*p - '0');
        count += digits != 0;
        if (count > 15) {
            return std::nullopt;
        }
    }
    if (p < end && *p == '.') {
        for (++p; p < end && isDigit(*p); ++p) {
            digits = digits * 10 + std::uint64_t(*p - '0');
            count += digits != 0;
            --scale;
            if (count > 15) {
                return std::nullopt;
            }
        }
    }
    if (p < end) {
        return std::nullopt; // an exponent: left to the general conversion
    }
    if (scale < -22) {
        return std::nullopt;
    }
    const double value = scale < 0 ? double(digits) / powers[-scale] : double(digits);
    return negative ? -value : value;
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

void JsonTape::parse()
{
    const char* const begin = m_data;
    const char* const end = m_data + m_text.size();
    const char* p = begin;

    // About one value or key per eight bytes in typical service bodies; a close estimate keeps the
    // growth copies (and the peak they cause) rare.
    m_entries.reserve(static_cast<std::size_t>(m_text.size() / 8 + 4));

    // Open containers, innermost last: their entry index; the top bit marks an object.
    quint32 stack[maxDepth];
    int depth = 0;
    constexpr quint32 objectBit = 0x80000000u;

    auto skipWhite = [&] {
        while (p < end && isWhite(*p)) {
            ++p;
        }
    };
    auto push = [&](const char* at, quint32 extra, quint32 flags = 0) {
        if (m_entries.size() >= std::size_t(std::numeric_limits<quint32>::max())) {
            invalid();
        }
        m_entries.push_back(Entry{static_cast<quint32>(at - begin) | flags, extra});
    };
    auto parseString = [&] {
        // p is at the opening quote.
        const char* const start = p;
        ++p;
        bool escaped = false;
        bool wide = false;
        for (;;) {
            while (end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                if (!plainWord(word)) {
                    break;
                }
                p += 8;
            }
            if (p >= end) {
                invalid();
            }
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"') {
                break;
            }
            if (c == '\\') {
                escaped = true;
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
            } else if (c >= 0x80) {
                const int length =
                    utf8Length(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end));
                if (length == 0) {
                    invalid();
                }
                wide = true;
                p += length;
            } else {
                ++p;
            }
        }
        const auto length = static_cast<quint32>(p - start - 1);
        push(start, length | (escaped ? escapedBit : 0) | (wide ? wideBit : 0));
        ++p;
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
            while (p < end && isDigit(*p)) {
                ++p;
            }
        }
        bool fraction = false;
        if (p < end && *p == '.') {
            fraction = true;
            ++p;
            if (p >= end || !isDigit(*p)) {
                invalid();
            }
            while (p < end && isDigit(*p)) {
                ++p;
            }
        }
        if (p < end && (*p == 'e' || *p == 'E')) {
            fraction = true;
            ++p;
            if (p < end && (*p == '+' || *p == '-')) {
                ++p;
            }
            if (p >= end || !isDigit(*p)) {
                invalid();
            }
            while (p < end && isDigit(*p)) {
                ++p;
            }
        }
        push(start, static_cast<quint32>(p - start) | (fraction ? fractionBit : 0));
    };
    auto parseLiteral = [&](const char* word, std::size_t length) {
        if (std::size_t(end - p) < length || std::memcmp(p, word, length) != 0) {
            invalid();
        }
        push(p, 0);
        p += length;
    };
    // After '{' or ',' in an object: a key, a colon, then the value follows.
    auto parseKey = [&] {
        skipWhite();
        if (p >= end || *p != '"') {
            invalid();
        }
        parseString();
        skipWhite();
        if (p >= end || *p != ':') {
            invalid();
        }
        ++p;
    };
    auto open = [&](bool object) {
        if (depth == maxDepth) {
            invalid();
        }
        stack[depth++] = static_cast<quint32>(m_entries.size()) | (object ? objectBit : 0);
        push(p, 0, containerBit);
        ++p;
    };
    auto close = [&] {
        --depth;
        const quint32 container = stack[depth] & ~objectBit;
        m_entries[container].extra = static_cast<quint32>(m_entries.size());
        if (stack[depth] & objectBit) {
            markDuplicateKeys(container);
        }
        ++p;
    };

    bool wantValue = true;
    for (;;) {
        if (wantValue) {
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
                    wantValue = false;
                } else {
                    parseKey();
                }
                continue;
            case '[':
                open(false);
                skipWhite();
                if (p < end && *p == ']') {
                    close();
                    wantValue = false;
                }
                continue;
            case '"':
                parseString();
                break;
            case 't':
                parseLiteral("true", 4);
                break;
            case 'f':
                parseLiteral("false", 5);
                break;
            case 'n':
                parseLiteral("null", 4);
                break;
            default:
                parseNumber();
                break;
            }
            wantValue = false;
            continue;
        }
        skipWhite();
        if (depth == 0) {
            if (p != end) {
                invalid();
            }
            break;
        }
        if (p >= end) {
            invalid();
        }
        const bool inObject = stack[depth - 1] & objectBit;
        if (*p == ',') {
            ++p;
            if (inObject) {
                parseKey();
            }
            wantValue = true;
        } else if (*p == (inObject ? '}' : ']')) {
            close();
        } else {
            invalid();
        }
    }
}

void JsonTape::markDuplicateKeys(quint32 object)
{
    // Keys are compared as written; a key with an escape may equal another written differently,
    // so it counts as a possible duplicate. Pairs are compared only in small objects (records); a
    // large one (a map) is simply searched in full.
    constexpr int largestCompared = 32;
    const quint32 end = m_entries[object].extra;
    int members = 0;
    for (quint32 a = object + 1; a < end; a = next(a + 1)) {
        if (++members > largestCompared) {
            m_entries[object].offset |= duplicateBit;
            return;
        }
        const Entry key = m_entries[a];
        if (key.extra & escapedBit) {
            m_entries[object].offset |= duplicateBit;
            return;
        }
        for (quint32 b = next(a + 1); b < end; b = next(b + 1)) {
            const Entry other = m_entries[b];
            if (other.extra == key.extra &&
                std::memcmp(m_data + key.offset + 1, m_data + other.offset + 1, key.extra & lengthMask) == 0) {
                m_entries[object].offset |= duplicateBit;
                return;
            }
        }
    }
}

QString JsonTape::stringAt(quint32 index) const
{
    const Entry entry = m_entries[index];
    const char* p = m_data + entry.offset + 1;
    const quint32 length = entry.extra & lengthMask;
    if (!(entry.extra & escapedBit)) {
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

bool JsonTape::stringEqualsSlow(quint32 index, const QString& key) const
{
    const Entry entry = m_entries[index];
    if (!(entry.extra & (escapedBit | wideBit))) {
        // Plain ASCII text: a key with any other character cannot match it unit by unit.
        if (entry.extra != quint32(key.size())) {
            return false;
        }
        const char* p = m_data + entry.offset + 1;
        const QChar* k = key.constData();
        for (quint32 i = 0; i < entry.extra; ++i) {
            if (static_cast<unsigned char>(p[i]) != k[i].unicode()) {
                return false;
            }
        }
        return true;
    }
    return stringAt(index) == key;
}

std::optional<qint64> JsonTape::integerAt(quint32 index) const
{
    const Entry entry = m_entries[index];
    const char* p = m_data + entry.offset;
    const char* const end = p + (entry.extra & lengthMask);
    if (!(entry.extra & fractionBit) && entry.extra <= 18) {
        // Plain digits, at most 17 of them after a sign: no overflow possible.
        const bool minus = *p == '-';
        qint64 value = 0;
        for (const char* d = p + (minus ? 1 : 0); d < end; ++d) {
            value = value * 10 + (*d - '0');
        }
        return minus ? -value : value;
    }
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

std::optional<double> JsonTape::doubleAt(quint32 index) const
{
    const Entry entry = m_entries[index];
    const char* const p = m_data + entry.offset;
    const quint32 length = entry.extra & lengthMask;
    if (const std::optional<double> quick = exactlyRepresented(p, p + length)) {
        return quick;
    }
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
