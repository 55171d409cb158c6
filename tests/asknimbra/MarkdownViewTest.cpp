/*
 * Lays out two short Markdown answers in a shown MarkdownView and checks the drawn result by
 * measuring its QTextDocument. The path is the same in both tests: build the view, give it a
 * narrow width, show it so that the text is laid out, then look up words with place() and compare
 * the positions, formats and block rectangles it returns. Most gaps are checked as differences
 * between neighbouring blocks, so font height does not enter the expected numbers. Colours are
 * compared with the view's own palette instead of fixed values.
 */
#include "asknimbra/MarkdownView.h"

#include "asknimbra/AskNimbraStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

// Where a text sits once laid out, in document coordinates: the first occurrence in any block.
struct Placed
{
    // A handle into the document, not a copy: blockRect() and format() read the document when
    // called, so it must still be alive. A block that was not found has no document, so test the
    // result before calling blockRect().
    QTextBlock block;
    // Counted from the start of the block. 0 is a real match at the block's start, which is why
    // "not found" is -1.
    qsizetype at = -1;
    qreal left = 0;
    qreal right = 0;
    qreal top = 0;
    // The block's layout origin.
    QPointF origin;

    explicit operator bool() const { return at >= 0; }
    QRectF blockRect() const { return block.document()->documentLayout()->blockBoundingRect(block); }
    QTextCharFormat format() const
    {
        // Fragment positions count from the start of the document while `at` counts from the start
        // of the block, so the two are added first. With a block at 10 and `at` 4, character 14
        // belongs to a fragment that starts at 12 with length 3, but not to one that ends at 14.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() <= block.position() + at &&
                block.position() + at < fragment.position() + fragment.length()) {
                return fragment.charFormat();
            }
        }
        return {};
    }
};

Placed place(const QTextDocument& document, const QString& needle)
{
    // Blocks are searched in document order and the first match wins, so a short needle such as
    // "5" must not occur in an earlier block.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const qsizetype at = block.text().indexOf(needle);
        if (at < 0) {
            continue;
        }
        const QTextLayout* layout = block.layout();
        const QRectF rect = document.documentLayout()->blockBoundingRect(block);
        // Line positions are relative to the layout, whose bounding box need not start at zero.
        // With a block rectangle at y 20 and a box starting at y 2, the origin is 18, and a line
        // at y 2 lands on 20.
        const QPointF origin = rect.topLeft() - layout->boundingRect().topLeft();
        // Both edges are measured on the line where the match starts, so `right` is meaningful
        // only if the needle does not wrap.
        const QTextLine line = layout->lineForTextPosition(int(at));
        return {block,
                at,
                origin.x() + line.cursorToX(int(at)),
                origin.x() + line.cursorToX(int(at + needle.size())),
                origin.y() + line.y(),
                origin};
    }
    return {};
}

QString hex(const QColor& color)
{
    // HexArgb keeps the alpha, so two colours that differ only in opacity do not compare equal,
    // and a failure prints readable text.
    return color.name(QColor::HexArgb);
}

} // namespace

// The spacing and colours an answer is drawn with, read from the laid-out document.
TEST(MarkdownViewLayoutTest, BulletsHeadingsAndLinksKeepTheirSpacingAndColours)
{
    MarkdownView view(u"# Your portfolio\n"
                      "Traffic held up.\n"
                      "## Next steps\n"
                      "- Traffic is steady across the board, and this item is long enough to wrap onto a second line\n"
                      "- Open the [dashboard](https://example.com/board) for details\n"
                      "1. Numbered"_s);
    // 300 is narrow enough for the first bullet to wrap, which the column check below needs.
    view.resize(300, 10);
    view.show();
    QTextDocument& document = *view.document();
    // Every position below depends on this width, so the test stops here if the document did not
    // take it from the view.
    ASSERT_EQ(document.textWidth(), 300);
    const QColor secondary = AskNimbraStyle::secondary(view.palette());

    // 2 points above a heading, 8 between blocks.
    const Placed first = place(document, u"Your portfolio"_s);
    const Placed paragraph = place(document, u"Traffic held up."_s);
    const Placed heading = place(document, u"Next steps"_s);
    ASSERT_TRUE(first && paragraph && heading);
    // The space above a heading applies even to the first block, where there is no block gap to
    // add it to.
    EXPECT_DOUBLE_EQ(first.blockRect().top(), 2);
    EXPECT_DOUBLE_EQ(paragraph.blockRect().top() - first.blockRect().bottom(), 8);
    // The two spaces add up to 10; the larger one does not swallow the smaller.
    EXPECT_DOUBLE_EQ(heading.blockRect().top() - paragraph.blockRect().bottom(), 8 + 2);

    // Each item: a "•" in the secondary colour at the leading edge, 6 points, then the text, whose
    // wrapped lines stay in the text's column; 3 points between items.
    const QList<Placed> items{place(document, u"Traffic is steady"_s), place(document, u"Open the"_s),
                              place(document, u"Numbered"_s)};
    for (const Placed& item : items) {
        ASSERT_TRUE(item);
        SCOPED_TRACE(item.block.text().toStdString());
        // This covers the item written as "1." too: it is expected to show the same bullet and not
        // its number.
        ASSERT_TRUE(item.block.text().startsWith(u"\u2022"_s));
        const QTextLine line = item.block.layout()->lineAt(0);
        EXPECT_DOUBLE_EQ(item.origin.x() + line.cursorToX(0), 0);
        // The bullet is one character, so cursor position 1 is its right edge. Its width depends
        // on the font, hence the small tolerance.
        EXPECT_NEAR(item.left - (item.origin.x() + line.cursorToX(1)), 6, 0.01);
        EXPECT_EQ(hex(item.block.begin().fragment().charFormat().foreground().color()), hex(secondary));
    }
    const QTextLayout* wrapped = items[0].block.layout();
    // lineAt(1) is read next and exists only if the item wrapped.
    ASSERT_GE(wrapped->lineCount(), 2);
    EXPECT_DOUBLE_EQ(items[0].origin.x() + wrapped->lineAt(1).x(), items[0].left);
    EXPECT_DOUBLE_EQ(items[0].blockRect().top() - heading.blockRect().bottom(), 8);
    EXPECT_DOUBLE_EQ(items[1].blockRect().top() - items[0].blockRect().bottom(), 3);
    // The change from a bulleted to a numbered item does not start a new group: the gap stays 3
    // and not 8.
    EXPECT_DOUBLE_EQ(items[2].blockRect().top() - items[1].blockRect().bottom(), 3);

    // Links take the accent colour.
    const Placed link = place(document, u"dashboard"_s);
    ASSERT_TRUE(link);
    EXPECT_TRUE(link.format().isAnchor());
    EXPECT_EQ(link.format().anchorHref(), u"https://example.com/board"_s);
    EXPECT_EQ(hex(link.format().foreground().color()), hex(view.palette().color(QPalette::Highlight)));
    // The text before the link in the same block keeps the normal colour, so the accent must not
    // spread beyond the link.
    EXPECT_EQ(hex(place(document, u"Open the"_s).format().foreground().color()),
              hex(view.palette().color(QPalette::WindowText)));
}

TEST(MarkdownViewLayoutTest, TablesAreGridsWithAHeaderDivider)
{
    // The last row has three cells under a two-column header, so the grid gains a third column.
    // One cell holds a tab, and one column is marked as right-aligned.
    MarkdownView view(u"You asked:\n"
                      "| Project | Visitors online |\n"
                      "|---|---:|\n"
                      "| Acme Labs | **38** |\n"
                      "| Northwind\tCoffee | [5](https://example.com/n) |\n"
                      "| my-shop | 12 | new |"_s);
    // Narrower than the grid's widest row: rows still do not wrap.
    view.resize(120, 10);
    view.show();
    QTextDocument& document = *view.document();
    const QColor secondary = AskNimbraStyle::secondary(view.palette());

    const Placed intro = place(document, u"You asked:"_s);
    const Placed header = place(document, u"Project"_s);
    const Placed visitors = place(document, u"Visitors online"_s);
    const Placed acme = place(document, u"Acme Labs"_s);
    // The source has a tab between these words; finding them with a space shows that the tab does
    // not survive into the laid-out text.
    const Placed northwind = place(document, u"Northwind Coffee"_s);
    const Placed shop = place(document, u"my-shop"_s);
    ASSERT_TRUE(intro && header && visitors && acme && northwind && shop);
    EXPECT_DOUBLE_EQ(header.blockRect().top() - intro.blockRect().bottom(), 8);

    // The header in the caption font, semibold, in the secondary colour; the rows in the caption font.
    for (const Placed& cell : {header, visitors}) {
        EXPECT_EQ(cell.format().font().pixelSize(), 11);
        EXPECT_EQ(cell.format().fontWeight(), QFont::DemiBold);
        EXPECT_EQ(hex(cell.format().foreground().color()), hex(secondary));
    }
    EXPECT_EQ(acme.format().font().pixelSize(), 11);
    EXPECT_EQ(acme.format().fontWeight(), QFont::Normal);
    // A minimum, since bold text in a cell may be heavier than the header's weight.
    EXPECT_GE(place(document, u"38"_s).format().fontWeight(), QFont::DemiBold);
    EXPECT_TRUE(place(document, u"5"_s).format().isAnchor());

    // Every row is one line; each column starts 14 points after the widest cell of the one before.
    for (const Placed& row : {header, acme, northwind, shop}) {
        EXPECT_EQ(row.block.layout()->lineCount(), 1) << row.block.text().toStdString();
        EXPECT_DOUBLE_EQ(row.left, 0);
    }
    // The next column is placed by the widest cell of any row, the header included. If the widest
    // one ends at 90, the second column starts at 104.
    const qreal firstColumn = std::max({header.right, acme.right, northwind.right, shop.right});
    EXPECT_NEAR(visitors.left - firstColumn, 14, 0.5);
    // The column is marked "---:" in the source, yet its cells are expected to start at the
    // header's left edge.
    for (const QString& cell : {u"38"_s, u"5"_s, u"12"_s}) {
        EXPECT_DOUBLE_EQ(place(document, cell).left, visitors.left) << cell.toStdString();
    }
    const Placed extra = place(document, u"new"_s);
    // "Visitors online" is the longest text in its column, so its right edge stands for the
    // column's width.
    EXPECT_NEAR(extra.left - visitors.right, 14, 0.5);

    // 4 points between rows; the divider under the header, across the grid, 4 points from each row.
    const QList<QRectF> dividers = view.tableDividers();
    ASSERT_EQ(dividers.size(), 1);
    const QRectF divider = dividers.first();
    // Header and first row are thus 4 + 1 + 4 = 9 apart, while the other rows are 4 apart.
    EXPECT_DOUBLE_EQ(divider.top() - header.blockRect().bottom(), 4);
    EXPECT_DOUBLE_EQ(acme.blockRect().top() - divider.bottom(), 4);
    EXPECT_DOUBLE_EQ(divider.height(), 1);
    EXPECT_DOUBLE_EQ(divider.left(), 0);
    // "new" is the only cell of the third column, so its right edge is the grid's.
    EXPECT_NEAR(divider.right(), extra.right, 0.5);
    EXPECT_DOUBLE_EQ(northwind.blockRect().top() - acme.blockRect().bottom(), 4);
    EXPECT_DOUBLE_EQ(shop.blockRect().top() - northwind.blockRect().bottom(), 4);

    // The grid is wider than the answer: it scrolls sideways, without a scroll bar.
    EXPECT_GE(view.horizontalScrollBar()->maximum(), int(divider.right()) - view.viewport()->width());
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
}
