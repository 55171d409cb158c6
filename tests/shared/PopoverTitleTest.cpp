/*
 * Checks the one-line title worded for an activity event, as a table of cases. Each row's optional
 * fields are copied into an ActivityEvent, its kind string is looked up with ActivityKind::find,
 * and the text from PopoverModel::title must equal the row's expected text exactly. The rows
 * settle which field wins when several are set, and what is left when one is absent or blank.
 */
#include "shared/ActivityWording.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::Literals::StringLiterals;

namespace {

// Fixed, so that the currency sign, grouping and decimals in the expected titles do not depend on
// the machine's own locale.
const QLocale enUS(u"en_US"_s);

struct TitleCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    QString kind;
    std::optional<QString> label;
    std::optional<double> amount;
    std::optional<QString> currency;
    std::optional<QString> provider;
    QString expected;
};

class PopoverTitleTest : public ::testing::TestWithParam<TitleCase>
{};

TEST_P(PopoverTitleTest, WordsTheEvent)
{
    const TitleCase& c = GetParam();
    ActivityEvent event;
    event.id = u"e1"_s;
    event.projectID = u"p1"_s;
    event.kind = c.kind;
    event.label = c.label;
    event.amount = c.amount;
    event.currency = c.currency;
    event.provider = c.provider;
    const ActivityKind* kind = ActivityKind::find(c.kind);
    // An unknown kind ends the case before the pointer is dereferenced.
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(PopoverModel::title(event, *kind, enUS), c.expected);
}

const QString none;

// An amount shows only with a usable currency: 49 with " eur\n" gives €49.00, while 10 with a
// currency of spaces gives no amount. For a failed source the label comes first, then the
// provider, then "A source".
INSTANTIATE_TEST_SUITE_P(
    Cases, PopoverTitleTest,
    ::testing::Values(
        TitleCase{"SignupWithAmount", u"signup"_s, {}, 10, u"usd"_s, {}, u"Sign-up completed $10.00"_s},
        TitleCase{"CurrencyTrimmedAndUpperCased", u"payment"_s, {}, 49, u" eur\n"_s, {}, u"Payment €49.00"_s},
        TitleCase{"BlankCurrency", u"signup"_s, {}, 10, u"  "_s, {}, u"Sign-up completed"_s},
        TitleCase{"CurrencyWithoutAmount", u"refund"_s, {}, {}, u"usd"_s, {}, u"Refund"_s},
        TitleCase{"FailedPaymentGrouped", u"payment_failed"_s, {}, 1234.5, u"USD"_s, {}, u"Failed payment $1,234.50"_s},
        TitleCase{"GoalLabel", u"goal_conversion"_s, u" Newsletter "_s, {}, {}, {}, u"Newsletter"_s},
        TitleCase{"GoalBlankLabel", u"goal_conversion"_s, u"  "_s, {}, {}, {}, u"Goal completed"_s},
        TitleCase{"GoalAmountWinsOverLabel",
                  u"goal_conversion"_s,
                  u"Newsletter"_s,
                  5,
                  u"usd"_s,
                  {},
                  u"Goal completed $5.00"_s},
        TitleCase{"LabelOfOtherKindIgnored", u"payment"_s, u"Pro plan"_s, {}, {}, {}, u"Payment"_s},
        TitleCase{"SourceWithLabel",
                  u"source_failed"_s,
                  u" Main shop "_s,
                  {},
                  {},
                  u"stripe_connect"_s,
                  u"Main shop stopped syncing"_s},
        TitleCase{"SourceWithProvider",
                  u"source_failed"_s,
                  u" "_s,
                  {},
                  {},
                  u"stripe_connect"_s,
                  u"Stripe Connect stopped syncing"_s},
        TitleCase{"SourceWithNeither", u"source_failed"_s, {}, {}, {}, {}, u"A source stopped syncing"_s},
        TitleCase{
            "SourceAmountIgnored", u"source_recovered"_s, {}, 3, u"usd"_s, u"shopify"_s, u"Shopify syncing again"_s}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
