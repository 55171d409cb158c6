#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

class QBoxLayout;
class QWidget;

namespace pelorin {

namespace keyedrows {

// Puts `widget` at `index` in `layout` unless it is there already, taking it out of any other layout
// first, and shows it at once so the screen measures its real height.
void placeAt(QBoxLayout* layout, int index, QWidget* widget);
// Hides `widget`, takes it out of its layout and deletes it on a later turn.
void retire(QWidget* widget);

} // namespace keyedrows

// The widgets of a popover list kept by key across rebuilds, so a kept row keeps its widget and with it
// its hover, its failure text and its place under the pointer. A rebuild names the new keys in order;
// the rows it leaves out go only after the kept ones are in their new places, because a kept row may
// still sit in a container (a day's card) that the same rebuild empties. Rows that go are deleted on a
// later turn, since a rebuild may run inside a row's own click.
//
//     auto rebuild = rows.rebuild();
//     for (const Item& item : items) {
//         rebuild.keep(item.id, [&] { return new RowView(item); }, [&](RowView* view) { return view->set(item); });
//     }
//     changed |= rows.finish(std::move(rebuild), [&](const QList<RowView*>& shown) { rows.place(layout, 0, shown); });
template <class Row> class KeyedRows
{
public:
    class Rebuild
    {
    public:
        // The row kept under `key`, brought up to date by `refresh(row)` (which answers whether it
        // changed), or a new one from `make()`. A key named twice gives nullptr: the first one counts.
        template <class Make, class Refresh> Row* keep(const QString& key, Make&& make, Refresh&& refresh)
        {
            if (m_kept.contains(key)) {
                return nullptr;
            }
            Row* row = m_left.take(key);
            if (row) {
                m_changed |= refresh(row);
            } else {
                row = make();
                m_changed = true;
            }
            m_kept.insert(key, row);
            m_keys.append(key);
            m_rows.append(row);
            return row;
        }

        // The rows named so far, in order.
        const QList<Row*>& rows() const { return m_rows; }

    private:
        friend class KeyedRows;
        explicit Rebuild(QHash<QString, Row*> left) : m_left(std::move(left)) {}

        QHash<QString, Row*> m_left;
        QHash<QString, Row*> m_kept;
        QStringList m_keys;
        QList<Row*> m_rows;
        bool m_changed = false;
    };

    Row* value(const QString& key) const { return m_rows.value(key); }
    // The keys shown, in order.
    const QStringList& keys() const { return m_keys; }
    // The rows shown, in order.
    QList<Row*> rows() const
    {
        QList<Row*> rows;
        rows.reserve(m_keys.size());
        for (const QString& key : m_keys) {
            rows.append(m_rows.value(key));
        }
        return rows;
    }

    Rebuild rebuild() const { return Rebuild(m_rows); }

    // Ends a rebuild: `place(rows)` puts every named row in its place (from wherever it sits now), and
    // only then are the rows left out retired. Answers whether a row was made, changed, moved or retired.
    template <class Place> bool finish(Rebuild&& rebuild, Place&& place)
    {
        place(std::as_const(rebuild.m_rows));
        bool changed = rebuild.m_changed || rebuild.m_keys != m_keys;
        m_rows = std::move(rebuild.m_kept);
        m_keys = std::move(rebuild.m_keys);
        for (Row* gone : std::as_const(rebuild.m_left)) {
            keyedrows::retire(gone);
            changed = true;
        }
        return changed;
    }

    // Puts `rows` into `layout` from index `from` on, in order, moving only those out of place.
    static void place(QBoxLayout* layout, int from, const QList<Row*>& rows)
    {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            keyedrows::placeAt(layout, from + int(i), rows[i]);
        }
    }

private:
    QHash<QString, Row*> m_rows;
    QStringList m_keys;
};

} // namespace pelorin
