/*
 * Turns an answer's text into blocks in one pass over its lines. The parser sorts each trimmed
 * line by how it starts and gathers it as paragraph text, list items or table rows. A blank line,
 * a line of another kind or the end of the text turns what was gathered into a block, while
 * headings are added at once. Whatever fits no other form becomes paragraph text, so no input is
 * rejected.
 */
#include "asknimbra/MarkdownBlock.h"

namespace pelorin {

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0a:   // line feed
    case 0x0b:   // vertical tab
    case 0x0c:   // form feed
    case 0x0d:   // carriage return
    case 0x85:   // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

bool isBlank(QChar c)
{
    // The separator category includes the no-break space, so that is trimmed as well.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Trims spaces and tabs only: other white space is text.
QString trimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start))) {
        ++start;
    }
    while (end > start && isBlank(text.at(end - 1))) {
        --end;
    }
    return text.mid(start, end - start);
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Each break character ends a line of its own: "\r\n" leaves an empty line between them.
        if (isLineBreak(text.at(i))) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    // The rest is added even when empty: "a\n" gives "a" and "". The parser takes the empty line
    // as a blank one.
    lines.append(text.mid(start));
    return lines;
}

bool isSeparatorCell(const QString& cell)
{
    // Without this, a row of blank cells would be dropped as if it were a separator.
    if (cell.isEmpty()) {
        return false;
    }
    for (const QChar c : cell) {
        if (c != QLatin1Char('-') && c != QLatin1Char(':')) {
            return false;
        }
    }
    return true;
}

// Between calls at most one of the paragraph, item and row buffers holds anything. That keeps the
// blocks in the order of the text, so a new kind of line must first emit the other buffers.
class Parser
{
public:
    void line(const QString& raw)
    {
        const QString line = trimBlanks(raw);
        if (line.isEmpty()) {
            flush();
        } else if (line.startsWith(QLatin1Char('|'))) {
            tableRow(line);
        } else if (line.startsWith(QLatin1Char('#'))) {
            flush();
            qsizetype level = 0;
            // The level is only used to skip the marks, and no space is required after them:
            // "##Plan" and "# Plan" both give "Plan".
            while (level < line.size() && line.at(level) == QLatin1Char('#')) {
                ++level;
            }
            m_blocks.append({MarkdownBlock::Heading{trimBlanks(line.mid(level))}});
        } else if (auto item = MarkdownBlock::listItem(line)) {
            if (!m_paragraph.isEmpty() || !m_rows.isEmpty()) {
                flush();
            }
            m_items.append(*item);
        } else {
            if (!m_items.isEmpty() || !m_rows.isEmpty()) {
                flush();
            }
            m_paragraph.append(line);
        }
    }

    QList<MarkdownBlock> finish()
    {
        flush();
        // Moves the result out, so a parser serves one text.
        return std::move(m_blocks);
    }

private:
    void tableRow(const QString& line)
    {
        // Text before the table ends, but the rows gathered so far stay pending.
        emitParagraph();
        emitItems();
        qsizetype start = 0;
        qsizetype end = line.size();
        // Bars at the ends frame the row: "| a | b |" is cut to " a | b " and gives two cells,
        // where splitting it whole would add an empty cell at each end.
        while (start < end && line.at(start) == QLatin1Char('|')) {
            ++start;
        }
        while (end > start && line.at(end - 1) == QLatin1Char('|')) {
            --end;
        }
        QStringList cells = line.mid(start, end - start).split(QLatin1Char('|'));
        bool separator = true;
        for (QString& cell : cells) {
            cell = trimBlanks(cell);
            separator = separator && isSeparatorCell(cell);
        }
        // A line such as "|---|:-:|" is dropped wherever it stands in the table; one cell with
        // other text keeps the whole row.
        if (!separator) {
            m_rows.append(cells);
        }
    }

    void emitParagraph()
    {
        if (!m_paragraph.isEmpty()) {
            m_blocks.append({MarkdownBlock::Paragraph{m_paragraph.join(QLatin1Char(' '))}});
            m_paragraph.clear();
        }
    }

    void emitItems()
    {
        if (!m_items.isEmpty()) {
            m_blocks.append({MarkdownBlock::Bullets{m_items}});
            m_items.clear();
        }
    }

    void flush()
    {
        emitParagraph();
        emitItems();
        if (!m_rows.isEmpty()) {
            // Braced initialisers are evaluated left to right, so the header has left m_rows
            // before the remainder is copied. A single row gives a header without rows.
            MarkdownBlock::Table table{m_rows.takeFirst(), m_rows};
            m_blocks.append({std::move(table)});
            m_rows.clear();
        }
    }

    QList<MarkdownBlock> m_blocks;
    QStringList m_paragraph;
    QStringList m_items;
    QList<QStringList> m_rows;
};

} // namespace

QList<MarkdownBlock> MarkdownBlock::parse(const QString& text)
{
    Parser parser;
    for (const QString& line : splitLines(text)) {
        parser.line(line);
    }
    return parser.finish();
}

std::optional<QString> MarkdownBlock::listItem(const QString& line)
{
    if (line.startsWith(QLatin1StringView("- ")) || line.startsWith(QLatin1StringView("* ")) ||
        line.startsWith(QStringLiteral("\u2022 "))) {
        // Each of the three markers is one character and a space.
        return line.mid(2);
    }
    // The first dot must follow at least one character and come before a space. "3. x" gives "x";
    // "3.5 m" fails at the space, and "v2. x" fails below because "v" is not a number.
    const qsizetype dot = line.indexOf(QLatin1Char('.'));
    if (dot <= 0 || dot + 1 >= line.size() || line.at(dot + 1) != QLatin1Char(' ')) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < dot; ++i) {
        if (!line.at(i).isNumber()) {
            return std::nullopt;
        }
    }
    return line.mid(dot + 2);
}

} // namespace pelorin
