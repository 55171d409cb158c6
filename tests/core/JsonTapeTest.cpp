#include "core/JsonTape.h"

#include "core/Error.h"
#include "core/JsonReader.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace pelorin;

namespace {

// The string value of a body holding one string, or nullopt when the body is refused.
std::optional<QString> stringOf(const QByteArray& body)
{
    try {
        const JsonTape tape(body);
        if (tape.kind(0) != JsonTape::Kind::String) {
            return std::nullopt;
        }
        return tape.stringAt(0);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

} // namespace

TEST(JsonTape, StringsAreCheckedAtEveryPositionAndAlignment)
{
    // The text is scanned sixteen bytes at a time, then byte by byte: each special byte is put at
    // every position of strings of many lengths, behind white space of every length (so the
    // string starts at every alignment), and with the string last in the body or followed by more.
    struct Special
    {
        const char* bytes;
        const char16_t* text; // nullptr: the string is refused
    };
    const Special specials[] = {
        {"\\n", u"\n"},    {"\\u00e9", u"\u00e9"},    {"\xC3\xA9", u"\u00e9"}, {"\xE2\x82\xAC", u"\u20AC"},
        {"\x7F", u"\x7F"}, {"\x1F", nullptr},         {"\t", nullptr},         {"\\x", nullptr},
        {"\xC3", nullptr}, {"\xED\xA0\x80", nullptr}, {"\xFF", nullptr},
    };
    for (int pad = 0; pad < 17; pad += 3) {
        for (int length = 0; length < 40; ++length) {
            for (const Special& special : specials) {
                for (int at = 0; at <= length; at += (length < 20 ? 1 : 7)) {
                    for (const bool last : {true, false}) {
                        const QByteArray plain(length, 'a');
                        const QByteArray text = plain.left(at) + special.bytes + plain.mid(at);
                        const QByteArray body = QByteArray(pad, ' ') + '"' + text + '"' + (last ? "" : "  ");
                        const std::optional<QString> value = stringOf(body);
                        if (special.text) {
                            const QString expected = QString::fromLatin1(plain.left(at)) +
                                                     QString::fromUtf16(special.text) +
                                                     QString::fromLatin1(plain.mid(at));
                            EXPECT_EQ(value, expected) << body.toPercentEncoding().constData();
                        } else {
                            EXPECT_EQ(value, std::nullopt) << body.toPercentEncoding().constData();
                        }
                    }
                }
            }
        }
        // Without its closing quote no length is a string.
        for (int length = 0; length < 40; ++length) {
            EXPECT_EQ(stringOf(QByteArray(pad, ' ') + '"' + QByteArray(length, 'a')), std::nullopt) << length;
        }
    }
}

TEST(JsonTape, NumbersOfEveryLengthReadExactly)
{
    // Digits are scanned and converted eight or sixteen at a time: every length up to past the
    // range, with and without a sign, point or exponent, ending the body or followed by more.
    for (int length = 1; length <= 40; ++length) {
        QByteArray digits;
        for (int i = 0; i < length; ++i) {
            digits += char('1' + (i * 7) % 9);
        }
        for (const QByteArray& number : {digits, "-" + digits, digits + ".25", "-0." + digits, digits + "e-3"}) {
            for (const QByteArray& body : {number, "[" + number + ",0]"}) {
                const JsonTape tape(body);
                const quint32 index = body.startsWith('[') ? 1 : 0;
                ASSERT_EQ(tape.kind(index), JsonTape::Kind::Number) << body.constData();
                EXPECT_EQ(tape.doubleAt(index), std::strtod(number.constData(), nullptr)) << body.constData();
                const bool whole = !number.contains('.') && !number.contains('e');
                if (whole && length <= 18) {
                    EXPECT_EQ(tape.integerAt(index), number.toLongLong()) << body.constData();
                } else if (!whole || length >= 20) {
                    EXPECT_EQ(tape.integerAt(index), std::nullopt) << body.constData();
                }
            }
        }
        EXPECT_THROW(JsonTape("[" + digits + "x]"), DecodeError) << length;
        EXPECT_THROW(JsonTape("[" + digits + ".]"), DecodeError) << length;
        EXPECT_THROW(JsonTape("[0" + digits + "]"), DecodeError) << length;
    }
    // Around the end of the quick path for doubles: fifteen digits, then sixteen and more.
    for (const char* number : {"123456789012345", "1234567890123456", "9007199254740993", "0.1", "0.30000000000000004",
                               "99999999999999.9", "999999999999999.9", "-0.0", "1e22", "4.35", "2.675"}) {
        EXPECT_EQ(JsonTape(number).doubleAt(0), std::strtod(number, nullptr)) << number;
    }
    EXPECT_TRUE(std::signbit(*JsonTape("-0.0").doubleAt(0)));
}

TEST(JsonTape, SharedShortTextsStayDistinct)
{
    // A body large enough for short texts to be shared, holding texts that differ in one byte at
    // each position, or only in length, each twice: every one reads back as written.
    QStringList texts;
    for (int length = 1; length <= 20; ++length) {
        const QString plain(length, u'a');
        texts += plain;
        for (int at = 0; at < length; ++at) {
            QString changed = plain;
            changed[at] = u'b';
            texts += changed;
        }
    }
    texts += QString::fromUtf8("\xC3\xA9t\xC3\xA9");
    texts += texts;
    QByteArray body = "[\"" + QByteArray(5000, 'x') + '"';
    for (const QString& text : texts) {
        body += ",\"" + text.toUtf8() + '"';
    }
    body += ']';
    const auto decoded = JsonReader::decodeBody<QList<QString>>(body);
    ASSERT_EQ(decoded.size(), texts.size() + 1);
    EXPECT_EQ(decoded.mid(1), texts);
}

TEST(JsonTape, RepeatedKeysAreFoundWhereverTheyStand)
{
    // Keys are checked for repeats as they are parsed: in objects of every size up to past the
    // compared ones, a repeat of each key (also written with an escape) makes the last one count.
    for (int members = 1; members <= 36; ++members) {
        for (int repeated = 0; repeated < members; ++repeated) {
            for (const bool escaped : {false, true}) {
                QByteArray body = "{";
                for (int i = 0; i < members; ++i) {
                    body += "\"key" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ',';
                }
                const QByteArray key = "key" + QByteArray::number(repeated);
                body += '"' + (escaped ? "\\u006b" + key.mid(1) : key) + "\":-1}";
                const JsonReader json = JsonReader::fromBody(body);
                EXPECT_EQ(json.required<qint64>(QString::fromLatin1(key)), -1) << body.constData();
                const int other = (repeated + 1) % members;
                if (other != repeated) {
                    EXPECT_EQ(json.required<qint64>(QStringLiteral("key%1").arg(other)), other) << body.constData();
                }
            }
        }
    }
}

TEST(JsonTape, RecordKeysAreFoundInAnyOrder)
{
    // Keys of equal lengths, read against their order, absent ones between, and a key with a
    // multi-byte character (which such objects search in the tape).
    const QByteArray bodies[] = {
        R"({"ab":1,"cd":2,"ef":3,"gh":4,"abc":5,"x":null})",
        "{\"ab\":1,\"cd\":2,\"ef\":3,\"gh\":4,\"abc\":5,\"x\":null,\"\xC3\xA9\":6}",
    };
    for (const QByteArray& body : bodies) {
        const JsonReader json = JsonReader::fromBody(body);
        EXPECT_EQ(json.required<qint64>(QStringLiteral("gh")), 4);
        EXPECT_EQ(json.optional<qint64>(QStringLiteral("zz")), std::nullopt);
        EXPECT_EQ(json.required<qint64>(QStringLiteral("ab")), 1);
        EXPECT_EQ(json.required<qint64>(QStringLiteral("abc")), 5);
        EXPECT_FALSE(json.has(QStringLiteral("x")));
        EXPECT_EQ(json.required<qint64>(QStringLiteral("ef")), 3);
        EXPECT_EQ(json.required<qint64>(QStringLiteral("cd")), 2);
        EXPECT_FALSE(json.has(QStringLiteral("a")));
        EXPECT_EQ(json.has(QString::fromUtf8("\xC3\xA9")), body.contains('\xC3')) << body.constData();
    }
}
