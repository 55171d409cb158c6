/*
 * Turns a content snapshot into a heading and a column of approval cards. setContent() first picks
 * between the list and the empty note, then sends the rows through a keyed rebuild that makes a
 * card or updates the one kept under the same id, and last titles the heading from the rows that
 * got a card. One flag gathers the changes reported by the note, the cards and the heading.
 */
#include "popover/WorkView.h"

#include "popover/EmptyNote.h"
#include "popover/PopoverModel.h"
#include "popover/SectionLabel.h"
#include "popover/WorkCard.h"

#include <QVBoxLayout>
#include <algorithm>

namespace pelorin {

WorkView::WorkView(QWidget* parent)
    : DrillListView(8, new EmptyNote(PopoverSymbol::hourglass, QStringLiteral("Loading work…")), parent),
      m_heading(new SectionLabel(QString()))
{
    list()->insertWidget(0, m_heading);
}

QList<WorkCard*> WorkView::cards() const
{
    return m_cards.rows();
}

bool WorkView::setContent(const PopoverContent& content, const PopoverActions& actions)
{
    bool changed = false;
    // An absent list means the work is still loading, an empty one that nothing waits; both show
    // the note, with different words.
    const bool hasRows = content.work && !content.work->isEmpty();
    showList(hasRows);
    if (!hasRows) {
        changed |= content.work ? emptyNote()->setNote(PopoverSymbol::checkCircle,
                                                       QStringLiteral("Nothing is waiting for your approval."))
                                : emptyNote()->setNote(PopoverSymbol::hourglass, QStringLiteral("Loading work…"));
    }

    // An absent list becomes an empty one, so the rebuild below still runs and ends without rows.
    const QList<PopoverContent::WorkRow> rows = content.work.value_or(QList<PopoverContent::WorkRow>());
    QList<WorkItem> items;
    auto cards = m_cards.rebuild();
    for (const PopoverContent::WorkRow& row : rows) {
        const WorkCard* card = cards.keep(
            row.item.id, [&] { return new WorkCard(row, content.now.clock, actions); },
            [&](WorkCard* kept) {
                kept->setActions(actions);
                return kept->setRow(row, content.now.clock);
            });
        // A row without a card is left out of the heading's line as well.
        if (card) {
            items.append(row.item);
        }
    }
    // The heading stays first in the list.
    changed |= m_cards.finish(std::move(cards),
                              [&](const QList<WorkCard*>& shown) { KeyedRows<WorkCard>::place(list(), 1, shown); });
    if (hasRows) {
        changed |= m_heading->setTitle(PopoverModel::workLine(items, content.now.clock));
    }
    return changed;
}

bool WorkView::holdsAnOutcome() const
{
    const QList<WorkCard*> shown = m_cards.rows();
    return std::any_of(shown.cbegin(), shown.cend(),
                       [](const WorkCard* card) { return card->row().pending || card->failure(); });
}

} // namespace pelorin
