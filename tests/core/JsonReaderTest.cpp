#include "core/JsonReader.h"

#include "core/TextHelpers.h"

#include <gtest/gtest.h>

using namespace pelorin;

namespace {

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
    EXPECT_EQ(json.required<qint64>(QStringLiteral("big")), 9007199254740993LL);
    EXPECT_EQ(json.required<qint64>(QStringLiteral("whole")), 2);
    EXPECT_EQ(json.required<qint64>(QStringLiteral("neg")), std::numeric_limits<qint64>::min());
    EXPECT_TRUE(json.required<bool>(QStringLiteral("flag")));
    EXPECT_THROW(json.required<bool>(QStringLiteral("one")), DecodeError) << "0/1 is no boolean";
    EXPECT_THROW(json.required<double>(QStringLiteral("text")), DecodeError);
    EXPECT_THROW(json.required<int>(QStringLiteral("big")), DecodeError);
    EXPECT_EQ(json.optional<QString>(QStringLiteral("absent")), std::nullopt);
    EXPECT_THROW(json.optional<QString>(QStringLiteral("one")), DecodeError) << "present but mistyped";
}

TEST(JsonReader, CompactWriterSortsKeys)
{
    QJsonObject object;
    object.insert(QStringLiteral("z"), 1);
    object.insert(QStringLiteral("a"), QStringLiteral("x"));
    EXPECT_EQ(compactJson(object), QByteArray(R"({"a":"x","z":1})"));
}

TEST(TextHelpers, NilIfEmpty)
{
    EXPECT_EQ(nilIfEmpty(QStringLiteral("  a b \n")), QStringLiteral("a b"));
    EXPECT_EQ(nilIfEmpty(QStringLiteral(" \n\t")), std::nullopt);
    EXPECT_EQ(nilIfEmpty(std::optional<QString>()), std::nullopt);
}
