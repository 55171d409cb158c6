/*
 * Checks how JSON bodies become typed values: records, lists and maps, exact integers, text
 * escapes, duplicate keys and conversion to Qt's own JSON types. Many cases decode a list of one
 * small record type, and a helper turns the decode error into its text, so that tables of bodies
 * can be compared with the expected failure. Syntax is judged over the whole body, also in parts
 * that no record reads. The last two tests cover the compact writer and a text helper that trims.
 */
#include "core/JsonReader.h"

#include "core/TextHelpers.h"

#include <gtest/gtest.h>

using namespace pelorin;

namespace {

// The list decoder builds each element through decode(). A missing or null name throws, while a
// missing or null count both give nullopt, so the two cannot be told apart afterwards.
struct Item
{
    QString name;
    std::optional<qint64> count;
    bool operator==(const Item&) const = default;

    static Item decode(const JsonReader& json)
    {
        return Item{json.required<QString>(QStringLiteral("name")), json.optional<qint64>(QStringLiteral("count"))};
    }
};

// Returns the error's detail, or "decoded" when nothing was thrown, so a body that is accepted by
// mistake fails the comparison instead of passing unnoticed.
QString decodeFailure(const QByteArray& body)
{
    try {
        JsonReader::decodeBody<QList<Item>>(body);
    } catch (const DecodeError& error) {
        return error.detail();
    }
    return QStringLiteral("decoded");
}

} // namespace

TEST(JsonReader, RecordsAndLists)
{
    const auto items =
        JsonReader::decodeBody<QList<Item>>(R"([{"name":"a","count":3},{"name":"b","count":null},{"name":"c"}])");
    // Stops the test on a wrong size, because the lines below index the list.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0], (Item{QStringLiteral("a"), 3}));
    EXPECT_EQ(items[1].count, std::nullopt);
    EXPECT_EQ(items[2].count, std::nullopt);
}

TEST(JsonReader, FailuresNameThePath)
{
    struct Case
    {
        const char* body;
        const char* detail;
    };
    // The path starts at $ for the body and grows by [index] and .key, so a bad name in the second
    // element reads $[1].name. A number that is fractional or too large is worded differently from
    // a value that is no number at all. Broken syntax is reported at $, wherever it stands.
    const Case cases[] = {
        {R"([{"count":1}])", "$[0].name is missing"},
        {R"([{"name":null}])", "$[0].name is null"},
        {R"([{"name":"a"},{"name":7}])", "$[1].name is not a string"},
        {R"([{"name":"a","count":1.5}])", "$[0].count is not a whole number in range"},
        {R"([{"name":"a","count":"1"}])", "$[0].count is not an integer"},
        {R"([{"name":"a","count":1e30}])", "$[0].count is not a whole number in range"},
        {R"([null])", "$[0] is null"},
        {R"({"name":"a"})", "$ is not an array"},
        {R"([{"name":"a"})", "$ is not valid JSON"},
        {"", "$ is not valid JSON"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeFailure(c.body), QString::fromUtf8(c.detail)) << c.body;
    }
}

TEST(JsonReader, IntegersAreExactAndTypesAreChecked)
{
    const auto json = JsonReader::fromBody(
        R"({"big":9007199254740993,"whole":2.0,"flag":true,"one":1,"text":"x","neg":-9223372036854775808})");
    // This is 2^53 + 1, which no double can hold; a detour through double would give
    // 9007199254740992.
    EXPECT_EQ(json.required<qint64>(QStringLiteral("big")), 9007199254740993LL);
    EXPECT_EQ(json.required<qint64>(QStringLiteral("whole")), 2);
    EXPECT_EQ(json.required<qint64>(QStringLiteral("neg")), std::numeric_limits<qint64>::min());
    EXPECT_TRUE(json.required<bool>(QStringLiteral("flag")));
    EXPECT_THROW(json.required<bool>(QStringLiteral("one")), DecodeError) << "0/1 is no boolean";
    EXPECT_THROW(json.required<double>(QStringLiteral("text")), DecodeError);
    // The value fits qint64 but not int, and must be refused rather than cut down.
    EXPECT_THROW(json.required<int>(QStringLiteral("big")), DecodeError);
    EXPECT_EQ(json.optional<QString>(QStringLiteral("absent")), std::nullopt);
    EXPECT_THROW(json.optional<QString>(QStringLiteral("one")), DecodeError) << "present but mistyped";
}

TEST(JsonReader, IntegersAreDecidedOnTheDecimalText)
{
    struct Case
    {
        const char* number;
        // nullopt means that reading the number as qint64 must throw.
        std::optional<qint64> value;
    };
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    // The value decides, not the notation: 12.5e1 is 125 and is accepted, while 1.25e1 is 12.5 and
    // is refused. The very long exponents overflow qint64 themselves, yet with a zero mantissa the
    // result is still 0. -922337203685477580.8e1 shifts by one digit to exactly the minimum, and
    // one step beyond either limit is refused.
    const Case cases[] = {
        {"1.0e3", 1000},
        {"1200e-2", 12},
        {"12.5e1", 125},
        {"0.00e99999999999999999999", 0},
        {"-0", 0},
        {"9223372036854775807", max},
        {"9223372036854775807.000", max},
        {"-9223372036854775808", min},
        {"-922337203685477580.8e1", min},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"9223372036854775807.5", std::nullopt},
        {"1e19", std::nullopt},
        {"1.25e1", std::nullopt},
        {"5e-1", std::nullopt},
        {"1e99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        const QByteArray body = QByteArrayLiteral("{\"n\":") + c.number + '}';
        const JsonReader json = JsonReader::fromBody(body);
        if (c.value) {
            EXPECT_EQ(json.required<qint64>(QStringLiteral("n")), *c.value) << c.number;
        } else {
            EXPECT_THROW(json.required<qint64>(QStringLiteral("n")), DecodeError) << c.number;
        }
    }
    // For doubles the two ends differ: a number too small to represent becomes 0, but one too
    // large is an error and not infinity.
    EXPECT_EQ(JsonReader::fromBody(R"({"n":1e-400})").required<double>(QStringLiteral("n")), 0.0);
    EXPECT_THROW(JsonReader::fromBody(R"({"n":1e400})").required<double>(QStringLiteral("n")), DecodeError);
}

TEST(JsonReader, TheWholeBodyIsValidated)
{
    // Each body holds a good "name"; the fault sits under a key no record reads.
    const char* const broken[] = {
        R"([{"name":"a","junk":[1,2,]}])",
        R"([{"name":"a","junk":tru}])",
        R"([{"name":"a","junk":01}])",
        R"([{"name":"a","junk":1.}])",
        R"([{"name":"a","junk":"\x"}])",
        R"([{"name":"a","junk":"\u12G4"}])",
        "[{\"name\":\"a\",\"junk\":\"tab\tinside\"}]",
        "[{\"name\":\"a\",\"junk\":\"\xC3\x28\"}]",
        "[{\"name\":\"a\",\"junk\":\"\xED\xA0\x80\"}]",
        "[{\"name\":\"a\",\"junk\":\"\xC0\xAF\"}]",
        R"([{"name":"a","junk":{"k" 1}}])",
        R"([{"name":"a"}] x)",
        R"([{"name":"a"}],)",
    };
    // Broken grammar, bad escapes, a raw control character and malformed UTF-8 must all give the
    // same detail, without a path to the faulty key.
    for (const char* body : broken) {
        EXPECT_EQ(decodeFailure(body), QStringLiteral("$ is not valid JSON")) << body;
    }
    // The brackets balance, so only the nesting limit can refuse this body. The limit is
    // inclusive: maxDepth levels pass and one more throws.
    const QByteArray deep = QByteArray(JsonTape::maxDepth + 1, '[') + QByteArray(JsonTape::maxDepth + 1, ']');
    EXPECT_THROW(JsonReader::valueFromBody(deep), DecodeError);
    const QByteArray deepest = QByteArray(JsonTape::maxDepth, '[') + QByteArray(JsonTape::maxDepth, ']');
    EXPECT_NO_THROW(JsonReader::valueFromBody(deepest));
}

TEST(JsonReader, TextsKeysAndDuplicates)
{
    // Escapes, raw UTF-8 and an escaped key; of duplicate keys the last counts, also over a bad value.
    const auto items = JsonReader::decodeBody<QList<Item>>(
        "[{\"na\\u006de\":\"\\u00e9\\ud83d\\ude00 \\\"q\\\" \\\\ \\/ \\n\xC3\xA9\"},"
        R"({"name":"first","count":"x","name":"last","count":2}])");
    ASSERT_EQ(items.size(), 2);
    // The escaped surrogate pair must join into one four-byte character, and the escaped and the
    // raw form of the accented letter must read back the same.
    EXPECT_EQ(items[0].name, QString::fromUtf8("\xC3\xA9\xF0\x9F\x98\x80 \"q\" \\ / \n\xC3\xA9"));
    EXPECT_EQ(items[1], (Item{QStringLiteral("last"), 2}));

    const auto map = JsonReader::decodeBody<QMap<QString, qint64>>(R"({"a":null,"b":1,"a":3})");
    EXPECT_EQ(map, (QMap<QString, qint64>{{QStringLiteral("a"), 3}, {QStringLiteral("b"), 1}}));
    // The last duplicate counts even when it is the worse one: the earlier good name does not
    // stand in for the null.
    EXPECT_EQ(decodeFailure(R"([{"name":"a","name":null}])"), QStringLiteral("$[0].name is null"));

    const QString key = QString::fromUtf8("cl\xC3\xA9");
    // A key outside ASCII must be found whether the body spells it in raw UTF-8 or with an escape.
    EXPECT_EQ(JsonReader::fromBody("{\"cl\xC3\xA9\":\"v\"}").required<QString>(key), QStringLiteral("v"));
    EXPECT_EQ(JsonReader::fromBody(R"({"cl\u00e9":"v"})").required<QString>(key), QStringLiteral("v"));
}

TEST(JsonReader, KeysAreFoundInAnyOrderAndTheLastOfDuplicatesCounts)
{
    // Keys in the opposite order to the reads, and a large object (searched in full) with a repeat.
    EXPECT_EQ(JsonReader::decodeBody<QList<Item>>(R"([{"count":5,"x":[{"name":"no"}],"name":"n"}])"),
              (QList<Item>{Item{QStringLiteral("n"), 5}}));
    QByteArray large = "{";
    // Each key holds its own index, so k3 is first the number 3. Reading it as text below works
    // only if the repeat at the end wins.
    for (int i = 0; i < 40; ++i) {
        large += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ',';
    }
    large += R"("k3":"last","name":"x"})";
    const JsonReader json = JsonReader::fromBody(large);
    EXPECT_EQ(json.required<QString>(QStringLiteral("k3")), QStringLiteral("last"));
    EXPECT_EQ(json.required<qint64>(QStringLiteral("k39")), 39);
    EXPECT_EQ(json.required<qint64>(QStringLiteral("k0")), 0);
    EXPECT_FALSE(json.has(QStringLiteral("k40")));
}

TEST(JsonReader, AReaderFromABodyKeepsItAlive)
{
    // The body and the outer reader are temporaries that are gone after this statement, so inner
    // must keep the bytes alive itself.
    const JsonReader inner =
        JsonReader::fromBody(QByteArray(R"({"inner":{"name":"kept"}})")).required<JsonReader>(QStringLiteral("inner"));
    EXPECT_EQ(inner.required<QString>(QStringLiteral("name")), QStringLiteral("kept"));
    EXPECT_EQ(inner.object(), (QJsonObject{{QStringLiteral("name"), QStringLiteral("kept")}}));
}

TEST(JsonReader, DecodersWrittenForQtValuesStillRead)
{
    // A JsonDecode written against QJsonValue receives the value converted.
    const auto json = JsonReader::fromBody(R"({"raw":{"b":[1,2.5,"x",null,true]},"count":4})");
    // The null inside the array has to survive as an element; dropping it would shift true
    // forward.
    EXPECT_EQ(
        json.required<QJsonValue>(QStringLiteral("raw")),
        QJsonValue(QJsonObject{{QStringLiteral("b"), QJsonArray{1, 2.5, QStringLiteral("x"), QJsonValue(), true}}}));
    EXPECT_EQ(JsonDecode<qint64>::decode(QJsonValue(4), QString()), 4);
    EXPECT_EQ(JsonDecode<QList<Item>>::decode(
                  QJsonValue(QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("a")}}}), QString()),
              (QList<Item>{Item{QStringLiteral("a"), std::nullopt}}));
}

TEST(JsonReader, CompactWriterSortsKeys)
{
    QJsonObject object;
    // z goes in before a, so the expected output cannot come from insertion order.
    object.insert(QStringLiteral("z"), 1);
    object.insert(QStringLiteral("a"), QStringLiteral("x"));
    EXPECT_EQ(compactJson(object), QByteArray(R"({"a":"x","z":1})"));
}

TEST(TextHelpers, NilIfEmpty)
{
    // Only the ends are trimmed, so the inner space stays; text that is nothing but white space
    // counts as empty.
    EXPECT_EQ(nilIfEmpty(QStringLiteral("  a b \n")), QStringLiteral("a b"));
    EXPECT_EQ(nilIfEmpty(QStringLiteral(" \n\t")), std::nullopt);
    EXPECT_EQ(nilIfEmpty(std::optional<QString>()), std::nullopt);
}
