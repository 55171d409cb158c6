#include "client/PelorinDisplayLabel.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace pelorin {

QString pelorinDisplayLabel(const QString& key)
{
    QString spaced = key;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    const QStringList words = spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList labelled;
    labelled.reserve(words.size());
    for (const QString& word : words) {
        // The first character is the first grapheme, so a letter with combining marks stays whole.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
        const qsizetype firstEnd = graphemes.toNextBoundary();
        const qsizetype split = firstEnd > 0 ? firstEnd : word.size();
        labelled.append(word.left(split).toUpper() + word.mid(split));
    }
    return labelled.join(QLatin1Char(' '));
}

} // namespace pelorin
