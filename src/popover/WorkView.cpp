#include "popover/WorkView.h"

#include "popover/EmptyNote.h"
#include "popover/PopoverCard.h"
#include "popover/PopoverModel.h"
#include "popover/SectionLabel.h"
#include "popover/WorkCard.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace pelorin {

WorkView::WorkView(QWidget* parent)
    : QWidget(parent), m_scroll(new QScrollArea), m_list(nullptr), m_heading(new SectionLabel(QString())),
      m_emptyBox(new QWidget), m_empty(new EmptyNote(PopoverSymbol::hourglass, QStringLiteral("Loading work…")))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* listWidget = new QWidget;
    m_list = new QVBoxLayout(listWidget);
    m_list->setContentsMargins(10, 0, 10, 10);
    m_list->setSpacing(8);
    m_list->addWidget(m_heading);
    m_list->addStretch(1);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(listWidget);
    m_scroll->viewport()->setAutoFillBackground(false);
    listWidget->setAutoFillBackground(false);
    stack->addWidget(m_scroll);

    auto* emptyLayout = new QVBoxLayout(m_emptyBox);
    emptyLayout->setContentsMargins(10, 0, 10, 10);
    auto* emptyCard = new PopoverCard(12);
    emptyCard->addWidget(m_empty);
    emptyLayout->addWidget(emptyCard);
    emptyLayout->addStretch(1);
    stack->addWidget(m_emptyBox);
    m_scroll->hide();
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
    m_scroll->setVisible(hasRows);
    m_emptyBox->setVisible(!hasRows);
    if (!hasRows) {
        changed |= content.work ? m_empty->setNote(PopoverSymbol::checkCircle,
                                                   QStringLiteral("Nothing is waiting for your approval."))
                                : m_empty->setNote(PopoverSymbol::hourglass, QStringLiteral("Loading work…"));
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
            m_list->removeWidget(m_cards.value(id));
        }
        for (int i = 0; i < order.size(); ++i) {
            m_list->insertWidget(1 + i, m_cards.value(order[i]));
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

} // namespace pelorin
