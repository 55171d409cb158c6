/*
 * Hands the projects section fixture contents and reads back its labels, row views and scroll
 * state through its accessors. One section takes several contents in a row in some tests, which
 * shows what setContent keeps, moves and updates between calls. Row help texts and the change
 * summary are checked through static functions that need only plain row data, so no widget is
 * built for them. The last test alone shows the section, because it measures laid-out widths and
 * drawn pixels against a palette it sets itself.
 */
#include "popover/ProjectsSection.h"

#include "PopoverWindowFixtures.h"
#include "popover/ChangeMark.h"
#include "popover/ChangeSummaryLine.h"
#include "popover/EmptyNote.h"
#include "popover/OnlineTag.h"
#include "popover/PopoverChrome.h"
#include "popover/PopoverLabel.h"
#include "popover/ProjectRowView.h"
#include "popover/SectionLabel.h"
#include "popover/TrendMark.h"
#include "support/VirtualTime.h"

#include <QImage>
#include <QScrollArea>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

class ProjectsSectionTest : public PinnedLocale
{};

// The popover's palettes: every text role in the text colour, as the desktop gives them.
QPalette palette(bool dark)
{
    QPalette palette;
    const QColor text = dark ? QColor(Qt::white) : QColor(Qt::black);
    palette.setColor(QPalette::Window, dark ? QColor(0x26, 0x27, 0x2b) : QColor(0xee, 0xee, 0xf0));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Button, dark ? QColor(0x3a, 0x3b, 0x40) : QColor(0xf6, 0xf6, 0xf6));
    return palette;
}

// How far the strongest ink inside `area` stands from the window colour it is drawn on, from 0 to 1.
double strongestInk(QWidget& widget, const QRect& area)
{
    // The image has one pixel per widget unit, so `area`, given in the widget's own coordinates,
    // can index pixels directly. It must lie inside the widget.
    QImage image(widget.size(), QImage::Format_RGB32);
    const QColor window = widget.palette().color(QPalette::Window);
    // DrawChildren without DrawWindowBackground leaves the widget's background out, so the image
    // has to be filled first; otherwise undrawn pixels would hold leftover memory and count as
    // ink.
    image.fill(window);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    double strongest = 0;
    // QRect::bottom() and right() name the last row and column inside the rectangle, so both loops
    // include them.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // valueF is the largest colour channel: the light window counts as 0xf0 / 255 = 0.94
            // and the dark one as 0x2b / 255 = 0.17. Black text on light therefore reaches at most
            // 0.94 and white on dark 0.83. The absolute difference lets one measure serve both.
            strongest = std::max(strongest, double(std::abs(image.pixelColor(x, y).valueF() - window.valueF())));
        }
    }
    return strongest;
}

} // namespace

TEST_F(ProjectsSectionTest, NoWatchedProjects)
{
    ProjectsSection section;
    PopoverContent content = fixtureContent(0);
    section.setContent(content, PopoverActions{});
    // The section is never shown here, so isVisible() would be false for every child. isVisibleTo
    // asks whether the child would appear if the section did.
    EXPECT_TRUE(section.emptyNote()->isVisibleTo(&section));
    EXPECT_EQ(section.emptyNote()->text(), u"No projects are watched. Choose them in Settings."_s);
    EXPECT_FALSE(section.summaryLine()->isVisibleTo(&section));
    EXPECT_EQ(section.heading()->titleLabel()->text(), u"Projects"_s);
    EXPECT_EQ(section.heading()->detailLabel()->text(), u"Last 30 days vs the 30 before"_s);

    // headingDetail reads the content alone, so the section needs no update. Without comparison
    // words the "vs" half goes; without range words there is no detail at all, not an empty text.
    content.comparisonWords.reset();
    EXPECT_EQ(ProjectsSection::headingDetail(content), u"Last 30 days"_s);
    content.rangeWords.reset();
    EXPECT_EQ(ProjectsSection::headingDetail(content), std::nullopt);
}

TEST_F(ProjectsSectionTest, EightRowsStandNineScroll)
{
    ProjectsSection section;
    section.setContent(fixtureContent(8), PopoverActions{});
    EXPECT_FALSE(section.scrollArea()->isVisibleTo(&section));
    EXPECT_EQ(section.rowViews().size(), 8);
    EXPECT_EQ(section.rowStack()->sizeHint().height(), 368);

    section.setContent(fixtureContent(9), PopoverActions{});
    EXPECT_TRUE(section.scrollArea()->isVisibleTo(&section));
    // The ninth row adds no height: the scroll area stands at the 368 that eight rows took, so the
    // section scrolls instead of growing.
    EXPECT_EQ(section.scrollArea()->height(), 368);
    // The row stack itself moves into the scroll area; it is not a second stack built for
    // scrolling.
    EXPECT_EQ(section.scrollArea()->widget(), section.rowStack());

    // Back to fewer rows: out of the scroll area again.
    section.setContent(fixtureContent(2), PopoverActions{});
    EXPECT_FALSE(section.scrollArea()->isVisibleTo(&section));
    EXPECT_EQ(section.rowViews().size(), 2);
}

TEST_F(ProjectsSectionTest, RowsAreKeptByIdAndOpenTheirProject)
{
    RecordingActions recorder;
    ProjectsSection section;
    PopoverContent content = fixtureContent(3);
    section.setContent(content, recorder.actions());
    // These pointers are kept to compare identity after the next setContent, not just the texts
    // shown.
    const QList<ProjectRowView*> before = section.rowViews();
    EXPECT_FALSE(before[0]->dividerAbove());
    EXPECT_TRUE(before[1]->dividerAbove());

    // The ids travel with the swapped rows, so the order becomes third, second, first. The middle
    // row stays in place but gets a new value, which tests updating a kept view.
    std::swap(content.projects[0], content.projects[2]);
    content.projects[1].value = u"9"_s;
    section.setContent(content, recorder.actions());
    const QList<ProjectRowView*> after = section.rowViews();
    EXPECT_EQ(after[0], before[2]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[1]->valueLabel()->text(), u"9"_s);
    // The divider follows the position, not the view: the view now on top loses the one it had as
    // third, and the former first view gains one at the bottom.
    EXPECT_FALSE(after[0]->dividerAbove());
    EXPECT_TRUE(after[2]->dividerAbove());

    // The moved view must open its own project, p3, and not the one that used to be at the top.
    after[0]->click();
    ASSERT_EQ(recorder.boards.size(), 1);
    EXPECT_EQ(recorder.boards[0], u"p3"_s);
}

TEST_F(ProjectsSectionTest, TrendGetsTheRangesTrendSlots)
{
    ProjectsSection section;
    PopoverContent content = fixtureContent(1);
    // The two numbers differ on purpose: a trend that took its slots from the range's days would
    // report 90.
    content.rangeDays = 90;
    content.trendSlots = 45;
    section.setContent(content, PopoverActions{});
    EXPECT_EQ(section.rowViews()[0]->trendMark()->slots(), 45);
}

TEST_F(ProjectsSectionTest, RowTooltipAndLiteralTexts)
{
    PopoverProjectRow row = projectRow(u"p1"_s, u"<b>Acme</b>"_s);
    row.online = 3;
    row.topPage = u"<img src=x>"_s;
    // help gives plain text with the markup left as typed. Escaping is left to
    // PopoverStyle::tooltip, so the two must not be swapped where a tooltip is set.
    EXPECT_EQ(
        ProjectRowView::help(row),
        u"<b>Acme</b> · 3 online on <img src=x> · 1.2K visitors · 1.2K vs 1.1K · clear change · open on the board"_s);

    ProjectRowView view(row, 30, {});
    EXPECT_EQ(view.nameLabel()->text(), u"<b>Acme</b>"_s);
    EXPECT_EQ(view.nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view.toolTip(), PopoverStyle::tooltip(ProjectRowView::help(row)));
    // Qt reads a tooltip that looks like HTML as rich text, so an unescaped page name would become
    // an image tag instead of readable text.
    EXPECT_TRUE(view.toolTip().contains(u"&lt;img src=x&gt;"_s));
    ASSERT_TRUE(view.onlineTag()->isVisibleTo(&view));
    EXPECT_EQ(view.onlineTag()->toolTip(), PopoverStyle::tooltip(u"3 online now"_s));

    // Quotes read as written: the tooltip is rich text made from plain text (broken into lines at
    // spaces where it is long).
    row.name = u"Acme \"Labs\" & Co"_s;
    view.setRow(row, 30);
    // Parsing the tooltip as Qt does turns the entities back into characters. A name escaped twice
    // would still show its entities here and fail the comparison.
    QTextDocument tooltip;
    tooltip.setHtml(view.toolTip());
    EXPECT_EQ(tooltip.toPlainText().replace(u'\n', u' '), ProjectRowView::help(row));

    // topPage is still set, yet the help text below drops it along with the online count: the page
    // is named only as part of "online on".
    row.online = 0;
    row.value.reset();
    row.change.reset();
    EXPECT_EQ(ProjectRowView::help(row), u"Acme \"Labs\" & Co · open on the board"_s);
    // Without a change there is no earlier figure to name, and the result is a single space, not
    // an empty string.
    EXPECT_EQ(ProjectRowView::previousText(row), u" "_s);
    view.setRow(row, 30);
    EXPECT_FALSE(view.onlineTag()->isVisibleTo(&view));
    EXPECT_EQ(view.valueLabel()->text(), u"\u2013"_s);
    EXPECT_EQ(view.valueLabel()->colour(), PopoverStyle::Colour::tertiary);
}

TEST_F(ProjectsSectionTest, ChangeSummaryGroups)
{
    using Group = ChangeSummaryLine::Group;
    using Colour = PopoverStyle::Colour;
    QList<PopoverProjectRow> rows;
    // Appends to `rows` on each call, so later calls build on earlier ones. The current size
    // serves as the id, which keeps ids distinct, and an empty tone makes a row with no change at
    // all.
    auto add = [&](std::optional<ChangeWords::Tone> tone, int count) {
        for (int i = 0; i < count; ++i) {
            PopoverProjectRow row = projectRow(QString::number(rows.size()), u"x"_s);
            row.change = tone ? std::optional<ChangeWords>(ChangeWords{u"x"_s, *tone, {}, {}}) : std::nullopt;
            rows.append(row);
        }
    };
    add(ChangeWords::Tone::improving, 2);
    add(ChangeWords::Tone::neutral, 3);
    add(std::nullopt, 2);
    // The 3 neutral rows and the 2 without a change are counted together as 5. No row is worsening
    // yet, and that group is left out instead of reading "0 worse".
    EXPECT_EQ(ChangeSummaryLine::groups(rows),
              (QList<Group>{{u"2 better"_s, Colour::green, PopoverSymbol::arrowUpRight},
                            {u"5 no clear change"_s, Colour::secondary, std::nullopt}}));
    // The new group takes index 1, where the unclear group stood, so worse comes straight after
    // better.
    add(ChangeWords::Tone::worsening, 1);
    EXPECT_EQ(ChangeSummaryLine::groups(rows)[1], (Group{u"1 worse"_s, Colour::red, PopoverSymbol::arrowDownRight}));

    QList<PopoverProjectRow> calm;
    calm.append(projectRow(u"a"_s, u"a"_s));
    calm[0].change->tone = ChangeWords::Tone::neutral;
    // When no row changed clearly, a sentence replaces the count that would have read "1 no clear
    // change".
    EXPECT_EQ(ChangeSummaryLine::groups(calm),
              (QList<Group>{{u"No project changed clearly"_s, Colour::secondary, std::nullopt}}));
}

TEST_F(ProjectsSectionTest, FigureAndChangeKeepApartAndThePreviousLineIsFaint)
{
    // The widest figures and changes, in a section as wide as the popover's, under a name too long to fit.
    struct Case
    {
        QString value;
        QString change;
        ChangeWords::Tone tone;
    };
    const Case cases[] = {
        {u"4.2%"_s, u"▼ 0.8 pt"_s, ChangeWords::Tone::worsening},
        {u"$1,234,567"_s, u"▲ 1,234%"_s, ChangeWords::Tone::improving},
        {u"4.2%"_s, u"▼ 0.80 percentage points"_s, ChangeWords::Tone::worsening},
        {u"$1,234,567"_s, u"0%"_s, ChangeWords::Tone::neutral},
    };
    for (const Case& c : cases) {
        PopoverContent content = fixtureContent(1);
        PopoverProjectRow& row = content.projects[0];
        row.name = u"Northwind Traders International"_s;
        row.value = c.value;
        // The last field is the earlier figure, which the row shows after "was". Giving it the
        // same text as the value makes both lines of figures equally wide in content.
        row.change = ChangeWords{c.change, c.tone, {}, c.value};
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(c.change.toStdString() + (dark ? " dark" : " light"));
            ProjectsSection section;
            section.setPalette(palette(dark));
            section.setContent(content, PopoverActions{});
            section.resize(PopoverChrome::width - 20, section.sizeHint().height());
            // Widths are settled by the layout once the section is shown and its events are
            // handled; reading them sooner could give unlaid sizes.
            section.show();
            drainEvents();
            ProjectRowView* view = section.rowViews().first();
            ChangeMark* change = view->changeMark();

            // The change column is 60, or the change's natural width and 4 more, so it keeps 4 from the figure.
            EXPECT_EQ(change->width(), std::max(60, change->sizeHint().width() + 4));
            EXPECT_GE(change->body().left(), 4) << "the capsule is drawn whole";
            const QWidget* figures = view->valueLabel()->parentWidget();
            // The capsule and the figures have different parents, so both edges are mapped to the
            // row before subtracting: the capsule's left less the figures' right is the gap.
            EXPECT_GE(change->mapTo(view, change->body().topLeft().toPoint()).x() -
                          (figures->mapTo(view, QPoint()).x() + figures->width()),
                      4);
            // The figures stay whole; the name gives way.
            EXPECT_GE(view->valueLabel()->width(), view->valueLabel()->sizeHint().width());
            EXPECT_GE(view->previousLabel()->width(), view->previousLabel()->sizeHint().width());
            // This also proves the row is really short of space; with a name that fitted, the
            // width checks above would say little.
            EXPECT_LT(view->nameLabel()->width(), view->nameLabel()->sizeHint().width());
            EXPECT_LE(change->mapTo(view, QPoint()).x() + change->width(), view->width() - 8);

            // "was …" is drawn in the tertiary colour, not the button text colour of the row around it.
            EXPECT_EQ(view->previousLabel()->text(), u"was "_s + c.value);
            const QRect previous(view->previousLabel()->mapTo(view, QPoint()), view->previousLabel()->size());
            const QColor faint = PopoverStyle::colour(PopoverStyle::Colour::tertiary, section.palette());
            // A translucent colour drawn on the window moves it by alpha times the difference.
            // Were the alpha 0.5 and the colour black, the light window would give 0.5 × 0.94 =
            // 0.47.
            const double tertiary =
                faint.alphaF() * std::abs(faint.valueF() - section.palette().color(QPalette::Window).valueF());
            const double ink = strongestInk(*view, previous);
            // Thin smoothed strokes may not reach the full colour, hence the lower bound of half.
            // The upper bound leaves 0.03 for rounding: with a tertiary of 0.47 it is 0.50, which
            // full black text at 0.94 would exceed.
            EXPECT_GT(ink, 0.5 * tertiary) << "the line is drawn";
            EXPECT_LE(ink, tertiary + 0.03);
        }
    }
}
