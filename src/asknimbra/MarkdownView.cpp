#include "asknimbra/MarkdownView.h"

#include "asknimbra/AskNimbraStyle.h"
#include "platform/URLOpener.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

namespace pelorin {

namespace {

// Characters that open a block (or a link reference definition) when they start a line.
bool opensBlock(QChar c)
{
    static const QString openers = QStringLiteral("#>-+*_=~[|<`");
    return openers.contains(c);
}

bool isLeadingBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

constexpr int blockSpacing = 8;
constexpr int itemSpacing = 3;
constexpr int headingExtra = 2;
constexpr int bulletGap = 6;
constexpr int columnSpacing = 14;
constexpr int rowSpacing = 4;
constexpr int dividerHeight = 1;
// The panel's width inside its list's padding: an answer's width until the view is laid out.
constexpr int defaultWidth = AskNimbraStyle::panelWidth - 32;

} // namespace

MarkdownView::MarkdownView(const QString& text, QWidget* parent)
    : QTextBrowser(parent), m_opener([](const QUrl& url) { URLOpener::system().open(url); })
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    document()->setDefaultFont(AskNimbraStyle::callout());
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { activateLink(url); });
    setText(text);
}

void MarkdownView::setText(const QString& text)
{
    if (text == m_text && !m_blocks.isEmpty()) {
        return;
    }
    m_text = text;
    rebuild();
}

bool MarkdownView::isOpenable(const QUrl& url)
{
    return URLOpener::isOpenable(url);
}

bool MarkdownView::activateLink(const QUrl& url)
{
    if (!isOpenable(url) || !m_opener) {
        return false;
    }
    m_opener(url);
    return true;
}

QString MarkdownView::inlineSource(const QString& piece)
{
    QString source = piece;
    qsizetype first = 0;
    // Four leading blanks would open a code block; no-break spaces keep the indent as text.
    while (first < source.size() && isLeadingBlank(source.at(first))) {
        source[first] = QChar(0x00a0);
        ++first;
    }
    if (first >= source.size()) {
        return source;
    }
    if (opensBlock(source.at(first))) {
        source.insert(first, QLatin1Char('\\'));
        return source;
    }
    // "1." and "1)" open ordered lists: escaping the punctuation keeps the number as text.
    qsizetype digits = first;
    while (digits < source.size() && source.at(digits).isNumber()) {
        ++digits;
    }
    if (digits > first && digits < source.size() &&
        (source.at(digits) == QLatin1Char('.') || source.at(digits) == QLatin1Char(')'))) {
        source.insert(digits, QLatin1Char('\\'));
    }
    return source;
}

namespace {

std::unique_ptr<QTextDocument> markdownDocument(const QString& source)
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    const QTextDocument::MarkdownFeatures features(int(QTextDocument::MarkdownDialectGitHub) |
                                                   int(QTextDocument::MarkdownNoHTML));
    // Outside an edit block the importer's cursor measures its place in the block after every run of
    // text, and that lays the whole block out again: quadratic in the length of a paragraph. Inside
    // one the document is only laid out when something asks for it.
    QTextCursor edit(document.get());
    edit.beginEditBlock();
    document->setMarkdown(source, features);
    edit.endEditBlock();
    return document;
}

// One block that is a plain paragraph: no list, heading, quote, code, rule or table.
bool isOnePlainBlock(const QTextDocument& document)
{
    if (document.blockCount() != 1 || !document.rootFrame()->childFrames().isEmpty()) {
        return false;
    }
    const QTextBlock block = document.firstBlock();
    const QTextBlockFormat format = block.blockFormat();
    return !block.textList() && format.headingLevel() == 0 && !format.hasProperty(QTextFormat::BlockQuoteLevel) &&
           !format.hasProperty(QTextFormat::BlockCodeFence) && !format.hasProperty(QTextFormat::BlockCodeLanguage) &&
           !format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth) && !format.nonBreakableLines();
}

} // namespace

std::unique_ptr<QTextDocument> MarkdownView::inlineDocument(const QString& piece)
{
    // A piece that already reads as one plain paragraph keeps its leading markup ("**Summary:**",
    // "[site](...)"); any other is read again with its opening character escaped, which keeps it one
    // plain block with its whole text.
    QString blanksKept = piece;
    for (qsizetype i = 0; i < blanksKept.size() && isLeadingBlank(blanksKept.at(i)); ++i) {
        blanksKept[i] = QChar(0x00a0);
    }
    std::unique_ptr<QTextDocument> document = markdownDocument(blanksKept);
    const bool lostText = document->isEmpty() && !blanksKept.isEmpty();
    if (lostText || !isOnePlainBlock(*document)) {
        document = markdownDocument(inlineSource(piece));
    }
    // Remove images before anything lays the document out, so no image resource is ever asked for.
    QList<std::pair<int, int>> images;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isImageFormat()) {
                images.append({fragment.position(), fragment.length()});
            }
        }
    }
    QTextCursor cursor(document.get());
    // One edit block: a cursor moved outside one lays its block out again.
    cursor.beginEditBlock();
    for (auto it = images.crbegin(); it != images.crend(); ++it) {
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.endEditBlock();
    return document;
}

namespace {

// Whether Markdown could style any part of the piece: emphasis, code, links and autolinks, images,
// escapes, entities, HTML or strike-through. A piece without any of these reads as it is written.
bool mayHoldMarkup(const QString& piece)
{
    static const QString syntax = QStringLiteral("*_`[]!<>\\~&|#");
    for (const QChar c : piece) {
        if (syntax.contains(c)) {
            return true;
        }
    }
    return piece.contains(QLatin1StringView("://")) || piece.contains(QLatin1Char('@')) ||
           piece.contains(QLatin1StringView("www."), Qt::CaseInsensitive);
}

// Builds an answer's blocks into one document, all in one edit block so that nothing is laid out
// before the end. Every step costs in proportion to what it adds: bullets are plain blocks with a
// hanging indent and tables are rows of tab-separated cells, since adding a block to a Qt list touches
// every block already in it and laying out a Qt table finds each cell's row and column by a linear
// search.
class AnswerBuilder
{
public:
    AnswerBuilder(QTextDocument& document, const QPalette& palette) : m_cursor(&document), m_palette(palette)
    {
        m_body.setFont(AskNimbraStyle::callout());
        m_body.setForeground(palette.color(QPalette::WindowText));
        m_cursor.beginEditBlock();
    }

    void heading(const QString& text)
    {
        startBlock({}, m_first ? 0 : headingExtra + blockSpacing);
        QTextCharFormat semibold = m_body;
        semibold.setFontWeight(QFont::DemiBold);
        insertInline(text, semibold);
    }

    void paragraph(const QString& text)
    {
        startBlock({}, m_first ? 0 : blockSpacing);
        insertInline(text, m_body);
    }

    void bullets(const QStringList& items)
    {
        QTextCharFormat marker = m_body;
        marker.setForeground(AskNimbraStyle::secondary(m_palette));
        // The "•", the gap, then the text, whose wrapped lines hang at the same place.
        const qreal indent = QFontMetricsF(marker.font()).horizontalAdvance(QStringLiteral("\u2022")) + bulletGap;
        QTextBlockFormat format;
        format.setLeftMargin(indent);
        format.setTextIndent(-indent);
        format.setTabPositions({QTextOption::Tab(indent, QTextOption::LeftTab)});
        for (qsizetype i = 0; i < items.size(); ++i) {
            startBlock(format, m_first ? 0 : (i == 0 ? blockSpacing : itemSpacing));
            m_cursor.insertText(QStringLiteral("\u2022\t"), marker);
            insertInline(items.at(i), m_body);
        }
    }

    void table(const MarkdownBlock::Table& table)
    {
        QTextCharFormat headerFormat = m_body;
        headerFormat.setFont(AskNimbraStyle::caption(QFont::DemiBold));
        headerFormat.setForeground(AskNimbraStyle::secondary(m_palette));
        QTextCharFormat cellFormat = m_body;
        cellFormat.setFont(AskNimbraStyle::caption());
        // Rows never wrap: a grid wider than the answer scrolls sideways.
        QTextBlockFormat rowFormat;
        rowFormat.setNonBreakableLines(true);

        QList<qreal> widths(table.header.size(), 0);
        QList<QTextBlock> rows;
        rows.reserve(table.rows.size() + 1);
        const auto addRow = [&](const QStringList& cells, const QTextCharFormat& format, qreal topMargin) {
            startBlock(rowFormat, topMargin);
            rows.append(m_cursor.block());
            if (widths.size() < cells.size()) {
                widths.resize(cells.size(), 0);
            }
            for (qsizetype column = 0; column < cells.size(); ++column) {
                if (column > 0) {
                    m_cursor.insertText(QStringLiteral("\t"), format);
                }
                widths[column] = std::max(widths[column], insertInline(cells.at(column), format, true));
            }
        };
        addRow(table.header, headerFormat, m_first ? 0 : blockSpacing);
        for (qsizetype row = 0; row < table.rows.size(); ++row) {
            // The divider sits in the middle of the first row's gap.
            addRow(table.rows.at(row), cellFormat, row == 0 ? 2 * rowSpacing + dividerHeight : rowSpacing);
        }

        // Each column starts where the widest cell of the one before it ends, plus the spacing.
        QList<QTextOption::Tab> tabs;
        qreal x = 0;
        for (qsizetype column = 0; column < widths.size(); ++column) {
            if (column > 0) {
                x += columnSpacing;
                tabs.append(QTextOption::Tab(x, QTextOption::LeftTab));
            }
            x += widths.at(column);
        }
        rowFormat.setTabPositions(tabs);
        for (const QTextBlock& row : std::as_const(rows)) {
            QTextCursor(row).mergeBlockFormat(rowFormat);
        }
        m_dividers.append({rows.first(), x});
    }

    // The header rows of the tables and the width of their grids.
    QList<std::pair<QTextBlock, qreal>> finish()
    {
        m_cursor.endEditBlock();
        return std::move(m_dividers);
    }

private:
    void startBlock(QTextBlockFormat format, qreal topMargin)
    {
        format.setTopMargin(topMargin);
        if (m_first) {
            m_cursor.setBlockFormat(format);
            m_first = false;
        } else {
            m_cursor.insertBlock(format);
        }
    }

    // Inserts a piece's inline text in the piece's role and gives its advance. In a cell a tab is a
    // space, since a tab moves to the next column.
    qreal insertInline(const QString& piece, const QTextCharFormat& base, bool inCell = false)
    {
        qreal advance = 0;
        const auto insert = [&](QString text, const QTextCharFormat& format) {
            if (inCell) {
                text.replace(QLatin1Char('\t'), QLatin1Char(' '));
            }
            m_cursor.insertText(text, format);
            if (inCell) {
                advance += QFontMetricsF(format.font()).horizontalAdvance(text);
            }
        };
        if (!mayHoldMarkup(piece)) {
            // Nothing to style: no need to parse (the text goes in as it stands, spaces included).
            insert(piece, base);
            return advance;
        }
        const std::unique_ptr<QTextDocument> inlineText = MarkdownView::inlineDocument(piece);
        bool firstBlock = true;
        for (QTextBlock block = inlineText->begin(); block.isValid(); block = block.next()) {
            if (!firstBlock) {
                insert(QStringLiteral(" "), base);
            }
            firstBlock = false;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                QTextCharFormat format = base;
                QTextCharFormat styled = fragment.charFormat();
                // The piece keeps its emphasis, code and links; size and colour come from its role.
                styled.clearProperty(QTextFormat::FontPixelSize);
                styled.clearProperty(QTextFormat::FontPointSize);
                styled.clearForeground();
                format.merge(styled);
                if (format.isAnchor()) {
                    format.setForeground(AskNimbraStyle::accent(m_palette));
                }
                insert(fragment.text(), format);
            }
        }
        return advance;
    }

    QTextCursor m_cursor;
    const QPalette& m_palette;
    QTextCharFormat m_body;
    bool m_first = true;
    QList<std::pair<QTextBlock, qreal>> m_dividers;
};

} // namespace

void MarkdownView::rebuild()
{
    m_blocks = MarkdownBlock::parse(m_text);
    m_dividers.clear();
    m_heights.clear();
    QTextDocument* document = this->document();
    document->clear();
    document->setUndoRedoEnabled(false);
    // Laid out at the width it will be shown at, so building it costs one layout.
    document->setTextWidth(testAttribute(Qt::WA_Resized) ? viewport()->width() : defaultWidth);
    // The layout drops the first block's top margin; the frame holds a first heading's instead.
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    const bool headingFirst =
        !m_blocks.isEmpty() && std::holds_alternative<MarkdownBlock::Heading>(m_blocks.first().value);
    frame.setTopMargin(headingFirst ? headingExtra : 0);
    document->rootFrame()->setFrameFormat(frame);

    AnswerBuilder builder(*document, palette());
    for (const MarkdownBlock& block : std::as_const(m_blocks)) {
        if (const auto* heading = std::get_if<MarkdownBlock::Heading>(&block.value)) {
            builder.heading(heading->text);
        } else if (const auto* paragraph = std::get_if<MarkdownBlock::Paragraph>(&block.value)) {
            builder.paragraph(paragraph->text);
        } else if (const auto* bullets = std::get_if<MarkdownBlock::Bullets>(&block.value)) {
            builder.bullets(bullets->items);
        } else if (const auto* table = std::get_if<MarkdownBlock::Table>(&block.value)) {
            builder.table(*table);
        }
    }
    m_dividers = builder.finish();
    updateGeometry();
}

QList<QRectF> MarkdownView::tableDividers() const
{
    QList<QRectF> dividers;
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (const auto& [header, width] : m_dividers) {
        const QRectF row = layout->blockBoundingRect(header);
        dividers.append(QRectF(0, row.bottom() + rowSpacing, width, dividerHeight));
    }
    return dividers;
}

int MarkdownView::heightForWidth(int width) const
{
    // Laying a long answer out is what costs; layouts ask for the same few widths again and again,
    // before and after a resize.
    if (const auto known = m_heights.constFind(width); known != m_heights.cend()) {
        return *known;
    }
    QTextDocument* document = this->document();
    const qreal previous = document->textWidth();
    int height = 0;
    if (previous == width) {
        height = int(std::ceil(document->size().height()));
    } else {
        // Another width lays the whole answer out twice: there and back.
        document->setTextWidth(width);
        height = int(std::ceil(document->size().height()));
        document->setTextWidth(previous);
    }
    if (m_heights.size() >= 8) {
        m_heights.clear();
    }
    m_heights.insert(width, height);
    return height;
}

QSize MarkdownView::sizeHint() const
{
    const int width = testAttribute(Qt::WA_Resized) ? this->width() : defaultWidth;
    return {width, heightForWidth(width)};
}

QSize MarkdownView::minimumSizeHint() const
{
    return {0, heightForWidth(testAttribute(Qt::WA_Resized) ? width() : defaultWidth)};
}

QVariant MarkdownView::loadResource(int, const QUrl&)
{
    // An answer never loads anything, local files least of all.
    return {};
}

void MarkdownView::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    const int height = heightForWidth(viewport()->width());
    if (height != this->height()) {
        setMinimumHeight(height);
        setMaximumHeight(height);
        updateGeometry();
    }
}

void MarkdownView::paintEvent(QPaintEvent* event)
{
    QTextBrowser::paintEvent(event);
    if (m_dividers.isEmpty()) {
        return;
    }
    QPainter painter(viewport());
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QColor color = AskNimbraStyle::separator(palette());
    for (const QRectF& divider : tableDividers()) {
        painter.fillRect(divider, color);
    }
}

} // namespace pelorin
