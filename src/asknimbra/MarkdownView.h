#pragma once

#include "asknimbra/MarkdownBlock.h"

#include <QHash>
#include <QTextBlock>
#include <QTextBrowser>
#include <QUrl>
#include <functional>
#include <memory>

class QTextDocument;

namespace pelorin {

// Shows one assistant answer: its blocks laid out in one read-only, selectable document, the inline
// Markdown of every piece drawn with its styling. Inline text is shown safely: nothing in a piece can
// turn it into another block or lose its text, no image is ever loaded, and only http and https
// links open.
class MarkdownView : public QTextBrowser
{
    Q_OBJECT

public:
    using LinkOpener = std::function<void(const QUrl&)>;

    explicit MarkdownView(const QString& text = {}, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    const QList<MarkdownBlock>& blocks() const { return m_blocks; }

    // Opens a clicked http or https link; the desktop's opener unless replaced.
    void setLinkOpener(LinkOpener opener) { m_opener = std::move(opener); }
    // Opens the link when it is http or https; true when it was opened.
    bool activateLink(const QUrl& url);
    static bool isOpenable(const QUrl& url);

    // The Markdown source that keeps one piece one plain block: a first character that could open a
    // block is backslash-escaped and leading blanks become no-break spaces.
    static QString inlineSource(const QString& piece);
    // The piece's inline Markdown as one plain block with its images removed. The escaped source is
    // used whenever the piece as written would not stay one plain block with its text.
    static std::unique_ptr<QTextDocument> inlineDocument(const QString& piece);

    // The line under each table's header row, across the table's columns, in document coordinates.
    QList<QRectF> tableDividers() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    QString m_text;
    QList<MarkdownBlock> m_blocks;
    // Each table's header row and the width of its columns.
    QList<std::pair<QTextBlock, qreal>> m_dividers;
    // The answer's height at each width asked for, until the text changes.
    mutable QHash<int, int> m_heights;
    LinkOpener m_opener;
};

} // namespace pelorin
