#include "platform/ToolTipText.h"

#include <QToolTip>

namespace pelorin::ToolTipText {

QString fromPlainText(const QString& text)
{
    return fromPlainText(text, QFontMetrics(QToolTip::font()));
}

QString fromPlainText(const QString& text, const QFontMetrics& metrics)
{
    if (text.isEmpty()) {
        return {};
    }
    // Greedy lines of at most wrapWidth pixels, broken at spaces; a word wider than that stands
    // alone. The block never wraps by itself (Qt would also break at hyphens).
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (!line.isEmpty() && metrics.horizontalAdvance(longer) > wrapWidth) {
                lines.append(line.toHtmlEscaped());
                line = word;
            } else {
                line = longer;
            }
        }
        lines.append(line.toHtmlEscaped());
    }
    return QStringLiteral("<p style=\"white-space:nowrap\">") + lines.join(QStringLiteral("<br>")) +
           QStringLiteral("</p>");
}

} // namespace pelorin::ToolTipText
