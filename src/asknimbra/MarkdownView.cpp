#include "asknimbra/MarkdownView.h"

#include "asknimbra/AskNimbraStyle.h"
#include "platform/URLOpener.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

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
    const QTextDocument::MarkdownFeatures features(int(QTextDocument::MarkdownDialectGitHub) |
                                                   int(QTextDocument::MarkdownNoHTML));
    document->setMarkdown(source, features);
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
    for (auto it = images.crbegin(); it != images.crend(); ++it) {
        QTextCursor cursor(document.get());
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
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

} // namespace

void MarkdownView::insertInline(QTextCursor& cursor, const QString& piece, const QTextCharFormat& base)
{
    if (!mayHoldMarkup(piece)) {
        // Nothing to style: no need to parse (the text goes in as it stands, spaces included).
        cursor.insertText(piece, base);
        return;
    }
    const std::unique_ptr<QTextDocument> inlineText = inlineDocument(piece);
    bool firstBlock = true;
    for (QTextBlock block = inlineText->begin(); block.isValid(); block = block.next()) {
        if (!firstBlock) {
            cursor.insertText(QStringLiteral(" "), base);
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
                format.setForeground(palette().color(QPalette::Link));
            }
            cursor.insertText(fragment.text(), format);
        }
    }
}

void MarkdownView::rebuild()
{
    m_blocks = MarkdownBlock::parse(m_text);
    QTextDocument* document = this->document();
    document->clear();
    document->setUndoRedoEnabled(false);
    // Laid out at the width it will be shown at, so building it costs one layout.
    document->setTextWidth(testAttribute(Qt::WA_Resized) ? viewport()->width() : defaultWidth);
    QTextCursor cursor(document);
    // One edit block: the document is laid out once at its end, not after every insertion.
    cursor.beginEditBlock();
    const QColor secondary = AskNimbraStyle::secondary(palette());

    QTextCharFormat body;
    body.setFont(AskNimbraStyle::callout());
    body.setForeground(palette().color(QPalette::WindowText));

    bool first = true;
    const auto startBlock = [&](const QTextBlockFormat& format) {
        if (first) {
            cursor.setBlockFormat(format);
            first = false;
        } else {
            cursor.insertBlock(format);
        }
    };

    for (const MarkdownBlock& block : std::as_const(m_blocks)) {
        if (const auto* heading = std::get_if<MarkdownBlock::Heading>(&block.value)) {
            QTextBlockFormat format;
            format.setTopMargin(first ? headingExtra : headingExtra + blockSpacing);
            startBlock(format);
            QTextCharFormat semibold = body;
            semibold.setFontWeight(QFont::DemiBold);
            insertInline(cursor, heading->text, semibold);
        } else if (const auto* paragraph = std::get_if<MarkdownBlock::Paragraph>(&block.value)) {
            QTextBlockFormat format;
            format.setTopMargin(first ? 0 : blockSpacing);
            startBlock(format);
            insertInline(cursor, paragraph->text, body);
        } else if (const auto* bullets = std::get_if<MarkdownBlock::Bullets>(&block.value)) {
            QTextListFormat listFormat;
            listFormat.setStyle(QTextListFormat::ListDisc);
            listFormat.setIndent(1);
            QTextList* list = nullptr;
            for (qsizetype i = 0; i < bullets->items.size(); ++i) {
                QTextBlockFormat format;
                format.setTopMargin(first ? 0 : (i == 0 ? blockSpacing : itemSpacing));
                startBlock(format);
                if (list) {
                    list->add(cursor.block());
                } else {
                    list = cursor.createList(listFormat);
                }
                insertInline(cursor, bullets->items.at(i), body);
            }
        } else if (const auto* table = std::get_if<MarkdownBlock::Table>(&block.value)) {
            QTextBlockFormat format;
            format.setTopMargin(first ? 0 : blockSpacing);
            startBlock(format);
            qsizetype columns = table->header.size();
            for (const QStringList& row : table->rows) {
                columns = std::max(columns, row.size());
            }
            QTextTableFormat tableFormat;
            tableFormat.setBorder(0);
            tableFormat.setCellSpacing(0);
            tableFormat.setCellPadding(2);
            tableFormat.setBorderCollapse(true);
            tableFormat.setAlignment(Qt::AlignLeft);
            QTextTable* grid =
                cursor.insertTable(int(1 + table->rows.size()), int(std::max<qsizetype>(columns, 1)), tableFormat);
            QTextCharFormat headerFormat = body;
            headerFormat.setFont(AskNimbraStyle::caption(QFont::DemiBold));
            headerFormat.setForeground(secondary);
            QTextCharFormat cellFormat = body;
            cellFormat.setFont(AskNimbraStyle::caption());
            for (qsizetype column = 0; column < table->header.size(); ++column) {
                QTextTableCell cell = grid->cellAt(0, int(column));
                QTextTableCellFormat divider;
                divider.setBottomBorder(1);
                divider.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                divider.setBottomBorderBrush(AskNimbraStyle::separator(palette()));
                divider.setRightPadding(14);
                cell.setFormat(divider);
                QTextCursor cellCursor = cell.firstCursorPosition();
                insertInline(cellCursor, table->header.at(column), headerFormat);
            }
            for (qsizetype row = 0; row < table->rows.size(); ++row) {
                const QStringList& cells = table->rows.at(row);
                for (qsizetype column = 0; column < cells.size(); ++column) {
                    QTextTableCell cell = grid->cellAt(int(row + 1), int(column));
                    QTextTableCellFormat padded;
                    padded.setRightPadding(14);
                    padded.setTopPadding(4);
                    cell.setFormat(padded);
                    QTextCursor cellCursor = cell.firstCursorPosition();
                    insertInline(cellCursor, cells.at(column), cellFormat);
                }
            }
            cursor = grid->lastCursorPosition();
            cursor.movePosition(QTextCursor::NextBlock);
        }
    }
    cursor.endEditBlock();
    updateGeometry();
}

int MarkdownView::heightForWidth(int width) const
{
    QTextDocument* document = this->document();
    const qreal previous = document->textWidth();
    document->setTextWidth(width);
    const int height = int(std::ceil(document->size().height()));
    if (previous != width) {
        document->setTextWidth(previous);
    }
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

} // namespace pelorin
