#include "client/NameOrder.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <numeric>

namespace pelorin {

QList<qsizetype> NameOrder::order(const QStringList& names, const QLocale& locale)
{
    // Sort keys once per name instead of collating at every comparison.
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // In the C locale Qt's sort keys are the plain UTF-8 bytes, blind to the case setting, so the
    // names are case-folded first.
    const bool plainKeys = collator.locale().language() == QLocale::C;
    QList<QCollatorSortKey> sortKeys;
    sortKeys.reserve(names.size());
    for (const QString& name : names) {
        sortKeys.append(collator.sortKey(plainKeys ? name.toCaseFolded() : name));
    }
    QList<qsizetype> positions(names.size());
    std::iota(positions.begin(), positions.end(), 0);
    std::ranges::stable_sort(positions,
                             [&](qsizetype a, qsizetype b) { return sortKeys.at(a).compare(sortKeys.at(b)) < 0; });
    return positions;
}

} // namespace pelorin
