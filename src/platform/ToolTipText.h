#pragma once

#include <QFontMetrics>
#include <QString>

namespace pelorin {

// Tooltips as rich text made from plain text, so service text is never read as markup. Qt lays a
// rich tooltip out nearly square, wrapping a sentence into a narrow box of four or five lines; these
// break lines only where one would pass `wrapWidth`, so a sentence keeps to one line.
namespace ToolTipText {

inline constexpr int wrapWidth = 400;

// `text` for a tooltip in the tooltip font; empty for empty text.
QString fromPlainText(const QString& text);
// The same measured with `metrics`.
QString fromPlainText(const QString& text, const QFontMetrics& metrics);

} // namespace ToolTipText
} // namespace pelorin
