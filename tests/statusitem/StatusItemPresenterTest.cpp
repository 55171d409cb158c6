/*
 * Checks how StatusItemPresenter turns one set of inputs into a glyph, a text, two flags and a
 * label. The table test runs inputs through content() and compares whole results, in the order in
 * which the states take precedence. Two tests then look closer at liveGlyph() and at glyph
 * equality, on which the table's comparison rests. The last one walks through combinations of
 * inputs to show that readsFigures() agrees with what content() really uses. The helpers build
 * inputs by value, so no case can change another.
 */
#include "statusitem/StatusItemPresenter.h"

#include <gtest/gtest.h>

using namespace pelorin;
using Glyph = StatusItemContent::Glyph;

namespace {

// A fixed locale, so the expected "1,234" holds whatever the machine's own settings are.
const QLocale english(QLocale::English, QLocale::UnitedStates);

// Without a direction the field stays unset and the text ends after the label: "42 sign ups"
// against "$1.2K MRR ▲ 12%".
StatusProjectFigure figure(QString name, QString value, QString label, std::optional<QString> direction = {})
{
    return {std::move(name), std::move(value), std::move(label), std::move(direction)};
}

StatusItemInputs configured(MenuBarMode mode)
{
    StatusItemInputs inputs;
    inputs.mode = mode;
    inputs.configured = true;
    return inputs;
}

// The parameter type lets a braced list mix whole numbers and std::nullopt, which auto could not
// deduce. An empty entry is a minute without a value, not a zero.
QList<std::optional<double>> bars(std::initializer_list<std::optional<double>> values)
{
    return QList<std::optional<double>>(values);
}

struct Row
{
    const char* name;
    StatusItemInputs inputs;
    StatusItemContent expected;
};

// Changes its own copy and returns it, so a row can be written as one expression. Passing {} gives
// default inputs, which is how the first row stays unconfigured.
StatusItemInputs with(StatusItemInputs inputs, const std::function<void(StatusItemInputs&)>& change)
{
    change(inputs);
    return inputs;
}

} // namespace

TEST(StatusItemPresenter, TableRows)
{
    const auto minutes = bars({3, std::nullopt, 5});
    // Three shapes of figure: with a direction, without one, and with a dash for a value. Their
    // names also give the abbreviations of the projects row: two words make AL, the hyphen splits
    // my-shop into MS, and a single word gives its first two letters, ST.
    const QList<StatusProjectFigure> three = {
        figure(QStringLiteral("Acme Labs"), QStringLiteral("$1.2K"), QStringLiteral("MRR"), QStringLiteral("▲ 12%")),
        figure(QStringLiteral("my-shop"), QStringLiteral("42"), QStringLiteral("sign ups")),
        figure(QStringLiteral("Stripe"), QStringLiteral("—"), QStringLiteral("orders")),
    };

    // The number in a name is a place in the precedence: where a row sets inputs for several
    // states, the lowest has to win. Once the item is configured, the first flag is true in the
    // rows with a pulse or a live connection, the second in those with stopped sources or waiting
    // work.
    const QList<Row> rows = {
        {"1 not configured beats a pulse and waiting work",
         with({},
              [&](auto& i) {
                  i.pulse = QStringLiteral("+3 sign-ups");
                  i.waitingWorkCount = 2;
                  i.minuteColumns = minutes;
              }),
         {Glyph::brand(), std::nullopt, false, false, QStringLiteral("Pelorin, not connected")}},
        {"2 pulse beats failure and staleness",
         with(configured(MenuBarMode::projects),
              [&](auto& i) {
                  i.pulse = QStringLiteral("+3 sign-ups");
                  i.connectionFailed = true;
                  i.liveStale = true;
                  i.minuteColumns = minutes;
              }),
         {Glyph::minuteBars(minutes), QStringLiteral("+3 sign-ups"), true, false,
          QStringLiteral("Pelorin, +3 sign-ups")}},
        {"2 pulse without minutes asks for the dot over the brand glyph",
         with(configured(MenuBarMode::live), [&](auto& i) { i.pulse = QStringLiteral("+1 order"); }),
         {Glyph::brand(), QStringLiteral("+1 order"), true, false, QStringLiteral("Pelorin, +1 order")}},
        {"3 failure with nothing known keeps the dot but not the suffix",
         with(configured(MenuBarMode::objective),
              [&](auto& i) {
                  i.connectionFailed = true;
                  // The label names only the failure; the waiting work shows in the second flag
                  // alone.
                  i.waitingWorkCount = 1;
              }),
         {Glyph::warning(), std::nullopt, false, true, QStringLiteral("Pelorin, connection needs attention")}},
        {"3 is skipped once a figure is known",
         with(configured(MenuBarMode::objective),
              [&](auto& i) {
                  i.connectionFailed = true;
                  i.figures = {three.at(1)};
              }),
         {Glyph::brand(), QStringLiteral("42 sign ups"), false, false,
          QStringLiteral("Pelorin, my-shop: 42 sign ups")}},
        {"4 live and stale",
         with(configured(MenuBarMode::live),
              [&](auto& i) {
                  i.liveStale = true;
                  // A stale total is not shown: the text stays empty although 12 is known.
                  i.onlineTotal = 12;
                  i.stoppedSourceCount = 2;
              }),
         {Glyph::warning(), std::nullopt, false, true,
          QStringLiteral("Pelorin, no connection to the server, 2 sources stopped")}},
        {"5 live without a store",
         configured(MenuBarMode::live),
         {Glyph::brand(), QStringLiteral("\u2013"), false, false, QStringLiteral("Pelorin, live data loading")}},
        {"5 live loading while connected",
         with(configured(MenuBarMode::live),
              [&](auto& i) {
                  i.liveConnected = true;
                  i.minuteColumns = minutes;
              }),
         {Glyph::minuteBars(minutes), QStringLiteral("\u2013"), true, false,
          QStringLiteral("Pelorin, live data loading")}},
        {"6 grouped text, plain digits in the label",
         with(configured(MenuBarMode::live),
              [&](auto& i) {
                  i.onlineTotal = 1234;
                  i.minuteColumns = minutes;
              }),
         {Glyph::minuteBars(minutes), QStringLiteral("1,234"), false, false,
          QStringLiteral("Pelorin, 1234 visitors online")}},
        {"6 one visitor",
         with(configured(MenuBarMode::live),
              [&](auto& i) {
                  i.onlineTotal = 1;
                  i.liveConnected = true;
              }),
         {Glyph::brand(), QStringLiteral("1"), true, false, QStringLiteral("Pelorin, 1 visitor online")}},
        {"6 no visitors, suffix in order",
         with(configured(MenuBarMode::live),
              [&](auto& i) {
                  // Zero is a known total, not a missing one, so this is state 6 and not the
                  // loading state 5. The label takes the plural for 0 and lists stopped sources
                  // before waiting work.
                  i.onlineTotal = 0;
                  i.stoppedSourceCount = 1;
                  i.waitingWorkCount = 2;
              }),
         {Glyph::brand(), QStringLiteral("0"), false, true,
          QStringLiteral("Pelorin, 0 visitors online, 1 source stopped, 2 waiting for approval")}},
        {"7 objective with direction",
         with(configured(MenuBarMode::objective),
              [&](auto& i) {
                  // Only the first of the three figures is shown in this mode, and stale live data
                  // has no say in it.
                  i.figures = three;
                  i.liveStale = true;
              }),
         {Glyph::brand(), QStringLiteral("$1.2K MRR ▲ 12%"), false, false,
          QStringLiteral("Pelorin, Acme Labs: $1.2K MRR ▲ 12%")}},
        {"7 objective without current data",
         with(configured(MenuBarMode::objective), [&](auto& i) { i.figures = {three.at(2)}; }),
         {Glyph::brand(), QStringLiteral("— orders"), false, false, QStringLiteral("Pelorin, Stripe: — orders")}},
        {"8 objective without figures",
         with(configured(MenuBarMode::objective), [&](auto& i) { i.waitingWorkCount = 1; }),
         {Glyph::brand(), std::nullopt, false, true,
          QStringLiteral("Pelorin, no objective figure yet, 1 waiting for approval")}},
        {"9 projects, no direction in the label",
         with(configured(MenuBarMode::projects), [&](auto& i) { i.figures = three; }),
         {Glyph::brand(), QStringLiteral("AL $1.2K · MS 42 · ST —"), false, false,
          QStringLiteral("Pelorin, Acme Labs $1.2K MRR, my-shop 42 sign ups, Stripe — orders")}},
        {"10 projects without figures is the bare word",
         configured(MenuBarMode::projects),
         {Glyph::brand(), std::nullopt, false, false, QStringLiteral("Pelorin")}},
        {"10 projects without figures keeps the suffix",
         with(configured(MenuBarMode::projects), [&](auto& i) { i.stoppedSourceCount = 1; }),
         {Glyph::brand(), std::nullopt, false, true, QStringLiteral("Pelorin, 1 source stopped")}},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(StatusItemPresenter::content(row.inputs, english), row.expected);
    }
}

TEST(StatusItemPresenter, LiveGlyphTakesTheLastTwelveMinutesOrTheBrand)
{
    StatusItemInputs inputs = configured(MenuBarMode::live);
    inputs.minuteColumns = QList<std::optional<double>>(12, std::nullopt);
    EXPECT_EQ(StatusItemPresenter::liveGlyph(inputs), Glyph::brand());

    inputs.minuteColumns.clear();
    EXPECT_EQ(StatusItemPresenter::liveGlyph(inputs), Glyph::brand());

    // Fourteen entries: 0 and 1 hold 99, 2 to 13 are empty. The last twelve start at index 2, so
    // no value is left among them.
    for (int i = 0; i < 14; ++i) {
        inputs.minuteColumns.append(i < 2 ? std::optional<double>(99) : std::nullopt);
    }
    // The two values sit in the minutes that fall off.
    EXPECT_EQ(StatusItemPresenter::liveGlyph(inputs), Glyph::brand());
    // Now one of the twelve has a value. Entries 2 to 13 remain: the last is 4, the first is empty
    // because both 99s are gone.
    inputs.minuteColumns.last() = 4;
    const Glyph glyph = StatusItemPresenter::liveGlyph(inputs);
    // Stops here on any other glyph, since std::get would throw. columns refers into glyph, which
    // therefore has to be a named variable that outlives it.
    ASSERT_TRUE(glyph.is<Glyph::MinuteBars>());
    const auto& columns = std::get<Glyph::MinuteBars>(glyph.value).columns;
    EXPECT_EQ(columns.size(), 12);
    EXPECT_EQ(columns.last(), 4.0);
    EXPECT_EQ(columns.first(), std::nullopt);
}

TEST(StatusItemPresenter, MinuteBarGlyphsCompareEntryByEntry)
{
    EXPECT_EQ(Glyph::minuteBars(bars({1, std::nullopt})), Glyph::minuteBars(bars({1.0, std::nullopt})));
    EXPECT_NE(Glyph::minuteBars(bars({1, std::nullopt})), Glyph::minuteBars(bars({1, 0})));
    EXPECT_NE(Glyph::minuteBars(bars({1})), Glyph::minuteBars(bars({1, std::nullopt})));
}

// The figures are made only where the content reads them: in every other state the content is the
// same with and without them.
TEST(StatusItemPresenter, ContentThatDoesNotReadTheFiguresIsTheSameWithoutThem)
{
    const QList<StatusProjectFigure> figures = {
        figure(QStringLiteral("Acme Labs"), QStringLiteral("$1.2K"), QStringLiteral("MRR")),
    };
    // Counts the states that read figures, so that a readsFigures() that always says yes cannot
    // pass by skipping every comparison.
    int read = 0;
    for (const MenuBarMode mode : menuBarMode::all()) {
        // Five inputs, one bit each: 2^5 = 32 states for each mode. State 9, for example, is 8 +
        // 1: configured and with a total, but without failure, staleness or pulse.
        for (int state = 0; state < 32; ++state) {
            StatusItemInputs inputs = configured(mode);
            inputs.configured = (state & 1) != 0;
            inputs.connectionFailed = (state & 2) != 0;
            inputs.liveStale = (state & 4) != 0;
            if (state & 8) {
                inputs.onlineTotal = 12;
            }
            if (state & 16) {
                inputs.pulse = QStringLiteral("+3 sign-ups");
            }
            inputs.minuteColumns = bars({3, 5});
            StatusItemInputs withFigures = inputs;
            withFigures.figures = figures;
            // The answer has to be the same with and without the figures, so that it can be asked
            // first and the figures made only on a yes.
            const bool reads = StatusItemPresenter::readsFigures(withFigures);
            EXPECT_EQ(StatusItemPresenter::readsFigures(inputs), reads);
            if (reads) {
                ++read;
            } else {
                EXPECT_EQ(StatusItemPresenter::content(inputs, english),
                          StatusItemPresenter::content(withFigures, english))
                    << "mode " << int(mode) << ", state " << state;
            }
        }
    }
    // Both figure modes whenever configured without a pulse, and the live mode's lost connection.
    EXPECT_EQ(read, 2 * 8 + 2);
}
