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
    QList<WorkCard*> cards;
    for (const QString& id : m_order) {
        cards.append(m_cards.value(id));
    }
    return cards;
}

bool WorkView::setContent(const PopoverContent& content, const PopoverActions& actions)
{
    bool changed = false;
    const bool hasRows = content.work && !content.work->isEmpty();
    showList(hasRows);
    if (!hasRows) {
        changed |= content.work ? emptyNote()->setNote(PopoverSymbol::checkCircle,
                                                       QStringLiteral("Nothing is waiting for your approval."))
                                : emptyNote()->setNote(PopoverSymbol::hourglass, QStringLiteral("Loading work…"));
    }

    const QList<PopoverContent::WorkRow> rows = content.work.value_or(QList<PopoverContent::WorkRow>());
    QList<WorkItem> items;
    QStringList order;
    QHash<QString, WorkCard*> kept;
    for (const PopoverContent::WorkRow& row : rows) {
        if (kept.contains(row.item.id)) {
            continue;
        }
        items.append(row.item);
        WorkCard* card = m_cards.take(row.item.id);
        if (card) {
            card->setActions(actions);
            changed |= card->setRow(row, content.now.clock);
        } else {
            card = new WorkCard(row, content.now.clock, actions);
            changed = true;
        }
        kept.insert(row.item.id, card);
        order.append(row.item.id);
    }
    for (WorkCard* gone : std::as_const(m_cards)) {
        delete gone;
        changed = true;
    }
    m_cards = std::move(kept);
    if (order != m_order) {
        for (const QString& id : order) {
            list()->removeWidget(m_cards.value(id));
        }
        for (int i = 0; i < order.size(); ++i) {
            list()->insertWidget(1 + i, m_cards.value(order[i]));
            m_cards.value(order[i])->show();
        }
        m_order = order;
        changed = true;
    }
    if (hasRows) {
        changed |= m_heading->setTitle(PopoverModel::workLine(items, content.now.clock));
    }
    return changed;
}

bool WorkView::holdsAnOutcome() const
{
    return std::any_of(m_cards.cbegin(), m_cards.cend(),
                       [](const WorkCard* card) { return card->row().pending || card->failure(); });
}

} // namespace pelorin
