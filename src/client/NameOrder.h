#pragma once

#include <QList>
#include <QLocale>
#include <QStringList>
#include <algorithm>

namespace pelorin {

// The one order of names shown to people: by name in a locale, ignoring case; equal names keep the
// order they came in.
class NameOrder
{
public:
    NameOrder() = delete;

    // Positions of `names` in sorted order (a stable sort).
    static QList<qsizetype> order(const QStringList& names, const QLocale& locale = QLocale());

    // `items` sorted by the name `nameOf` gives each.
    template <class T, class NameOf>
    static QList<T> sorted(const QList<T>& items, NameOf nameOf, const QLocale& locale = QLocale())
    {
        QStringList names;
        names.reserve(items.size());
        for (const T& item : items) {
            names.append(nameOf(item));
        }
        QList<T> result;
        result.reserve(items.size());
        for (qsizetype index : order(names, locale)) {
            result.append(items.at(index));
        }
        return result;
    }
};

} // namespace pelorin
