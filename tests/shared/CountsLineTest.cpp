/*
 * Covers the summary line that NotificationPlan::countsLine makes from held activities, and the
 * stored form of a HeldActivity. The line groups items by kind, picks singular or plural, and
 * lists the kinds in a fixed order whatever the order of the items. Kinds without wording are left
 * out without a trace. The stored form is checked by writing an item to JSON, reading it back, and
 * then spoiling one field.
 */
#include "shared/ActivityWording.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::Literals::StringLiterals;

namespace {

// Numbers the ids e0, e1 and so on, so no two items in a list share one. Equal ids have a test of
// their own further down.
QList<HeldActivity> held(std::initializer_list<const char16_t*> kinds)
{
    QList<HeldActivity> items;
    int next = 0;
    for (const char16_t* kind : kinds) {
        items.append(HeldActivity{u"e%1"_s.arg(next++), u"p1"_s, QString::fromUtf16(kind)});
    }
    return items;
}

struct CountsCase
{
    const char* name;
    QList<HeldActivity> items;
    QString expected;
};

class CountsLineTest : public ::testing::TestWithParam<CountsCase>
{};

// Runs once for each CountsCase in the list below; a new case needs only a new entry there.
TEST_P(CountsLineTest, WordsTheCountsInTableOrder)
{
    EXPECT_EQ(NotificationPlan::countsLine(GetParam().items), GetParam().expected);
}

// The last argument turns each case's name into part of the test's name. GoogleTest needs these to
// be unique and made of letters, digits and underscores, so a name with a space or a repeated one
// breaks the suite.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountsLineTest,
    ::testing::Values(
        CountsCase{"Empty", {}, u""_s},
        CountsCase{"OnlyUncounted", held({u"post_published", u"post_published"}), u""_s},
        CountsCase{"One", held({u"signup"}), u"1 sign-up"_s},
        CountsCase{"TableOrderNotListOrder", held({u"refund", u"goal_conversion"}), u"1 conversion, 1 refund"_s},
        CountsCase{"Mixed",
                   held({u"source_failed", u"signup", u"payment", u"source_failed", u"signup", u"source_failed",
                         u"post_published"}),
                   u"2 sign-ups, 1 payment, 3 sources stopped"_s},
        CountsCase{"EveryKindPlural",
                   held({u"source_recovered", u"source_recovered", u"payment_failed", u"payment_failed", u"refund",
                         u"refund", u"payment", u"payment", u"goal_conversion", u"goal_conversion", u"signup",
                         u"signup", u"source_failed", u"source_failed"}),
                   u"2 sign-ups, 2 conversions, 2 payments, 2 refunds, 2 failed payments, 2 sources stopped, "
                   u"2 sources resumed"_s},
        CountsCase{"CaseMatters", held({u"Signup", u"SIGNUP"}), u""_s},
        // Twelve items: the count is written in plain digits, never grouped or localised.
        CountsCase{"ManyInPlainDigits",
                   held({u"payment_failed", u"payment_failed", u"payment_failed", u"payment_failed", u"payment_failed",
                         u"payment_failed", u"payment_failed", u"payment_failed", u"payment_failed", u"payment_failed",
                         u"payment_failed", u"payment_failed"}),
                   u"12 failed payments"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// Items are counted, not distinct ids: two entries that match in every field still make "2
// sign-ups".
TEST(CountsLine, CountsEqualIdsTwice)
{
    const QList<HeldActivity> items{{u"same"_s, u"p1"_s, u"signup"_s}, {u"same"_s, u"p1"_s, u"signup"_s}};
    EXPECT_EQ(NotificationPlan::countsLine(items), u"2 sign-ups"_s);
}

TEST(HeldActivity, CopiesTheEventAndRoundTripsItsStoredForm)
{
    ActivityEvent event;
    event.id = u"e1"_s;
    event.projectID = u"p1"_s;
    event.kind = u"refund"_s;
    event.label = u"ignored"_s;
    const HeldActivity item = HeldActivity::from(event);
    EXPECT_EQ(item, (HeldActivity{u"e1"_s, u"p1"_s, u"refund"_s}));

    QJsonObject stored = item.toJson();
    // The label is not carried over from the event. QJsonObject returns its keys sorted, so this
    // order says nothing about the order of writing.
    EXPECT_EQ(stored.keys(), (QStringList{u"id"_s, u"kind"_s, u"projectID"_s}));
    stored.insert(u"extra"_s, 3);
    EXPECT_EQ(HeldActivity::decode(JsonReader(stored)), item);

    // Insert replaces the value under an existing key, so kind is now a number. A wrong type and a
    // missing kind must both throw, while the unknown extra key above is ignored.
    stored.insert(u"kind"_s, 7);
    EXPECT_THROW(HeldActivity::decode(JsonReader(stored)), DecodeError);
    stored.remove(u"kind"_s);
    EXPECT_THROW(HeldActivity::decode(JsonReader(stored)), DecodeError);
}

} // namespace
