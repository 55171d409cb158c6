#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace pelorin {

// One block of an assistant answer. Answers use a small line-based subset of Markdown: headings,
// paragraphs, bullet lists (numbered items are shown as bullets) and pipe tables.
struct MarkdownBlock
{
    struct Heading
    {
        QString text;
        bool operator==(const Heading&) const = default;
    };
    struct Paragraph
    {
        QString text;
        bool operator==(const Paragraph&) const = default;
    };
    struct Bullets
    {
        QStringList items;
        bool operator==(const Bullets&) const = default;
    };
    struct Table
    {
        QStringList header;
        // As written: neither padded nor cut to the header's length.
        QList<QStringList> rows;
        bool operator==(const Table&) const = default;
    };

    std::variant<Heading, Paragraph, Bullets, Table> value;

    bool operator==(const MarkdownBlock&) const = default;

    // Splits an answer into blocks line by line. Never fails.
    static QList<MarkdownBlock> parse(const QString& text);
    // The item text of a trimmed line that is a list item ("- x", "* x", "• x", "3. x"), or none.
    static std::optional<QString> listItem(const QString& line);
};

} // namespace pelorin
