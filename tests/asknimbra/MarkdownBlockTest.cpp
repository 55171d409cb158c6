/*
 * Checks Markdown handling at three levels: the line parser that splits a text into heading,
 * paragraph, bullet and table blocks, the document built from one inline piece, and the view that
 * lays out a whole text. Parser cases compare complete block lists. The inline tests look at the
 * structure of the QTextDocument as well as its text, since a piece taken for a list item could
 * still show its words. The view tests cover which links open, that images leave nothing behind,
 * and how the height follows the width.
 */
#include "asknimbra/MarkdownBlock.h"

#include "asknimbra/MarkdownView.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::StringLiterals;
using Block = MarkdownBlock;

namespace {

// In these helpers the outer braces build the block and the named inner type picks the variant's
// alternative.
Block heading(const QString& text)
{
    return {Block::Heading{text}};
}
Block paragraph(const QString& text)
{
    return {Block::Paragraph{text}};
}
Block bullets(const QStringList& items)
{
    return {Block::Bullets{items}};
}
// The rows default to none because a single table line is already a complete table, with that line
// as its header.
Block table(const QStringList& header, const QList<QStringList>& rows = {})
{
    return {Block::Table{header, rows}};
}

// Used for failure messages only. Tables show just their number of rows, so two that differ inside
// a body cell print the same.
std::string describe(const QList<Block>& blocks)
{
    std::string out;
    for (const Block& block : blocks) {
        if (const auto* h = std::get_if<Block::Heading>(&block.value)) {
            out += "heading(" + h->text.toStdString() + ") ";
        } else if (const auto* p = std::get_if<Block::Paragraph>(&block.value)) {
            out += "paragraph(" + p->text.toStdString() + ") ";
        } else if (const auto* b = std::get_if<Block::Bullets>(&block.value)) {
            out += "bullets(" + b->items.join(u'|').toStdString() + ") ";
        } else if (const auto* t = std::get_if<Block::Table>(&block.value)) {
            out += "table(" + t->header.join(u'|').toStdString() + "; " + std::to_string(t->rows.size()) + " rows) ";
        }
    }
    return out;
}

} // namespace

// Each break character ends a line by itself, so CRLF counts as two breaks with an empty line
// between them. That is why one\r\ntwo gives two paragraphs, and why a table with CRLF endings
// falls apart into one table per row.
TEST(MarkdownBlockTest, LineRules)
{
    struct Case
    {
        const char* name;
        QString text;
        QList<Block> expected;
    };
    // A marker takes exactly one space with it, so "-  two" keeps a leading blank in its item, and
    // "1.word" or a bare "1." stays text. Numbers may use other digits than ASCII ones, even a
    // superscript. A table row is dropped as a separator when its cells hold dashes with optional
    // colons; one empty cell, as in "| - | |", makes it an ordinary row. Rows are neither padded
    // nor cut to the header's width. Trimming a line also removes no-break and ideographic spaces,
    // as the last case shows.
    const QList<Case> cases{
        {"empty", u""_s, {}},
        {"blank lines only", u"  \n\t\n \u2028"_s, {}},
        {"lines join into one paragraph", u"one\n  two  "_s, {paragraph(u"one two"_s)}},
        {"a blank line separates paragraphs", u"one\n\ntwo"_s, {paragraph(u"one"_s), paragraph(u"two"_s)}},
        {"CRLF leaves an empty line", u"one\r\ntwo"_s, {paragraph(u"one"_s), paragraph(u"two"_s)}},
        {"every break character splits",
         u"a\u0085b\u2029c\x0b"
         "d\x0c"
         "e"_s,
         {paragraph(u"a b c d e"_s)}},
        {"CRLF tables become one table per row",
         u"| a | b |\r\n| 1 | 2 |"_s,
         {table({u"a"_s, u"b"_s}), table({u"1"_s, u"2"_s})}},
        {"headings with and without a space",
         u"## Title\n#Word\n###"_s,
         {heading(u"Title"_s), heading(u"Word"_s), heading(u""_s)}},
        {"numbered items become bullets",
         u"1. first\n12. second\n\u0663. arabic\n\u00b2. superscript"_s,
         {bullets({u"first"_s, u"second"_s, u"arabic"_s, u"superscript"_s})}},
        {"not numbered items", u"1.word\n. x\na. x\n1."_s, {paragraph(u"1.word . x a. x 1."_s)}},
        {"markers need their space", u"-word\n-  two"_s, {paragraph(u"-word"_s), bullets({u" two"_s})}},
        {"bullet characters", u"* star\n\u2022 dot\n- dash"_s, {bullets({u"star"_s, u"dot"_s, u"dash"_s})}},
        {"paragraph then bullets then paragraph",
         u"Intro\n- item\nAfter"_s,
         {paragraph(u"Intro"_s), bullets({u"item"_s}), paragraph(u"After"_s)}},
        {"table with a separator row",
         u"| Name | Value |\n|---|:--:|\n| a | 1 |"_s,
         {table({u"Name"_s, u"Value"_s}, {{u"a"_s, u"1"_s}})}},
        {"a single row has no rows", u"| only |"_s, {table({u"only"_s})}},
        {"separator rows anywhere are dropped",
         u"| h |\n| x |\n|:-:|\n| y |"_s,
         {table({u"h"_s}, {{u"x"_s}, {u"y"_s}})}},
        {"an empty cell is no separator", u"| h | i |\n| - | |"_s, {table({u"h"_s, u"i"_s}, {{u"-"_s, u""_s}})}},
        {"rows stay as written",
         u"| a | b |\n| 1 |\n| 1 | 2 | 3 |"_s,
         {table({u"a"_s, u"b"_s}, {{u"1"_s}, {u"1"_s, u"2"_s, u"3"_s}})}},
        {"a heading splits a table", u"| a |\n# Next\n| b |"_s, {table({u"a"_s}), heading(u"Next"_s), table({u"b"_s})}},
        {"flush order: paragraph, then the table",
         u"Text\n| a |\n| b |\nMore"_s,
         {paragraph(u"Text"_s), table({u"a"_s}, {{u"b"_s}}), paragraph(u"More"_s)}},
        {"bullets end before a table row",
         u"- one\n| a |\n- two"_s,
         {bullets({u"one"_s}), table({u"a"_s}), bullets({u"two"_s})}},
        {"only spaces and tabs are trimmed", u"\u00a0 word\u3000"_s, {paragraph(u"word"_s)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Block> blocks = MarkdownBlock::parse(c.text);
        EXPECT_EQ(blocks, c.expected) << describe(blocks);
    }
}

namespace {

// Whether a document is one plain block: no list, heading, quote, rule, code block or table.
void expectOnePlainBlock(const QTextDocument& document)
{
    ASSERT_EQ(document.blockCount(), 1);
    const QTextBlock block = document.firstBlock();
    EXPECT_EQ(block.textList(), nullptr);
    EXPECT_EQ(block.blockFormat().headingLevel(), 0);
    EXPECT_FALSE(block.blockFormat().hasProperty(QTextFormat::BlockQuoteLevel));
    EXPECT_FALSE(block.blockFormat().hasProperty(QTextFormat::BlockCodeFence));
    EXPECT_FALSE(block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth));
    // Catches code made by indentation, which has no fence and so would pass the fence check
    // above.
    EXPECT_FALSE(block.blockFormat().nonBreakableLines());
    // Qt keeps a table as a child frame of the root frame, so no child frames means no table.
    EXPECT_EQ(document.rootFrame()->childFrames().size(), 0);
}

// Blanks are folded to plain spaces to match expectedText(), which uses plain ones too.
QString shownText(const QTextDocument& document)
{
    return document.toPlainText().replace(QChar(0x00a0), u' ');
}

// Leading blanks are shown as no-break spaces, a tab as one of them.
QString expectedText(QString piece)
{
    // Only the leading run is changed: "  \tindented" becomes three spaces and the word, while
    // blanks further in stay as they are.
    for (qsizetype i = 0; i < piece.size() && (piece[i] == u' ' || piece[i] == u'\t'); ++i) {
        piece[i] = u' ';
    }
    return piece;
}

} // namespace

TEST(MarkdownInlineTest, HostileStartsStayOnePlainBlockWithTheirText)
{
    // Most of these would open a block at the start of a Markdown line: rules, fences, indented
    // code, lists, quotes, headings. A link definition such as "[1]: ..." would even vanish, since
    // it produces no output of its own.
    const QStringList pieces{
        u"---"_s,       u"***"_s,          u"___"_s,  u"```"_s,   u"~~~ code"_s,  u"[1]: https://example.com"_s,
        u"    x"_s,     u"  \tindented"_s, u"1. x"_s, u"7) x"_s,  u"+ x"_s,       u"- x"_s,
        u"* x"_s,       u"> x"_s,          u"# x"_s,  u"=== x"_s, u"| a | b |"_s, u"<div>x</div>"_s,
        u"\u0663. x"_s, u"``` js"_s,
    };
    for (const QString& piece : pieces) {
        SCOPED_TRACE(piece.toStdString());
        const auto document = MarkdownView::inlineDocument(piece);
        expectOnePlainBlock(*document);
        // The structure check alone would accept a piece that lost its marker, for example "# x"
        // shown as "x".
        EXPECT_EQ(shownText(*document), expectedText(piece));
    }
}

TEST(MarkdownInlineTest, InlineStylingStaysAndUnsafeContentDoesNot)
{
    const auto styled = MarkdownView::inlineDocument(u"Use **bold** and [site](https://example.com)"_s);
    EXPECT_EQ(styled->toPlainText(), u"Use bold and site"_s);
    bool bold = false;
    bool link = false;
    // Styles belong to fragments, so the whole block is searched and each flag stays set once its
    // fragment has been found.
    for (auto it = styled->firstBlock().begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        bold = bold || (it.fragment().text() == u"bold"_s && format.fontWeight() >= QFont::DemiBold);
        link = link || (format.anchorHref() == u"https://example.com"_s);
    }
    EXPECT_TRUE(bold);
    EXPECT_TRUE(link);

    // Leading inline markup that opens no block keeps its styling.
    const auto leading = MarkdownView::inlineDocument(u"**Summary:** [site](https://example.com) `x`"_s);
    EXPECT_EQ(leading->toPlainText(), u"Summary: site x"_s);
    // The leading ** resembles a * bullet, but has to keep its meaning as bold.
    EXPECT_GE(leading->firstBlock().begin().fragment().charFormat().fontWeight(), QFont::DemiBold);

    // HTML is text, never markup.
    const auto html = MarkdownView::inlineDocument(u"a <b>bold</b> <img src=\"file:///etc/x.png\">"_s);
    EXPECT_EQ(html->toPlainText(), u"a <b>bold</b> <img src=\"file:///etc/x.png\">"_s);

    // Images are removed before the document is laid out, so nothing is loaded.
    const auto image = MarkdownView::inlineDocument(u"see ![secret](file:///home/user/secret.png) here"_s);
    for (auto it = image->firstBlock().begin(); !it.atEnd(); ++it) {
        EXPECT_FALSE(it.fragment().charFormat().isImageFormat());
    }
    // Qt puts this character into the text where an image stands, so its absence confirms that no
    // image was kept.
    EXPECT_FALSE(image->toPlainText().contains(QChar::ObjectReplacementCharacter));
}

TEST(MarkdownViewTest, OnlyWebLinksOpenAndNoResourceLoads)
{
    MarkdownView view(u"Visit [a](https://example.com) or [b](javascript:alert(1))\n\n![x](file:///etc/hostname)"_s);
    QList<QUrl> opened;
    // Replaces the real opener, so the test records addresses instead of starting a browser.
    view.setLinkOpener([&](const QUrl& url) { opened.append(url); });
    EXPECT_FALSE(view.activateLink(QUrl(u"javascript:alert(1)"_s)));
    EXPECT_FALSE(view.activateLink(QUrl(u"file:///etc/passwd"_s)));
    EXPECT_FALSE(view.activateLink(QUrl(u"mailto:a@example.com"_s)));
    EXPECT_TRUE(view.activateLink(QUrl(u"https://example.com"_s)));
    // The scheme's case makes no difference.
    EXPECT_TRUE(view.activateLink(QUrl(u"HTTP://example.com/x"_s)));
    // Also shows that the three refused addresses never reached the opener.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(u"https://example.com"_s), QUrl(u"HTTP://example.com/x"_s)}));
    EXPECT_FALSE(view.document()->toPlainText().contains(QChar::ObjectReplacementCharacter));
}

TEST(MarkdownViewTest, LaysOutEveryBlockKind)
{
    MarkdownView view(
        u"# Summary\nTraffic is **up**.\n- one\n- two\n\n| Project | Visits |\n|---|---|\n| Alpha | 12 |"_s);
    view.resize(580, 10);
    // Heading, paragraph, bullets and table. The blank line ends the bullets, and the separator
    // row belongs to the table without counting as a row.
    EXPECT_EQ(view.blocks().size(), 4);
    const QString text = view.document()->toPlainText();
    for (const QString& part : {u"Summary"_s, u"Traffic is up."_s, u"one"_s, u"two"_s, u"Project"_s, u"Alpha"_s}) {
        EXPECT_TRUE(text.contains(part)) << part.toStdString();
    }
    // A loose lower bound, since the exact height depends on the fonts in use.
    EXPECT_GT(view.heightForWidth(580), 60);
    // At 40 pixels the text wraps into more lines, so a height that ignored the width would fail
    // here.
    EXPECT_GT(view.heightForWidth(40), view.heightForWidth(580));
}
