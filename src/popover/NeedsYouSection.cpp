/*
 * Stacks an optional note card above a card with two rows that open the work and activity screens.
 * The rows live as long as the section, while the note's card comes and goes with the content.
 * setContent() is the one way in for new data: it settles the note, fills both rows from the
 * static text functions and answers whether something changed.
 */
#include "popover/NeedsYouSection.h"

#include "popover/DrillRow.h"
#include "popover/NimbraCard.h"
#include "popover/PopoverCard.h"
#include "popover/PopoverModel.h"
#include "popover/RowDivider.h"

#include <QVBoxLayout>

namespace pelorin {

// Each row holds its own copy of `open` and calls it without a test, so it must not be empty.
NeedsYouSection::NeedsYouSection(std::function<void(PopoverScreenRoute)> open, QWidget* parent)
    : QWidget(parent), m_stack(new QVBoxLayout(this)),
      m_work(
          new DrillRow(PopoverSymbol::checklist, QStringLiteral("Work"), [open] { open(PopoverScreenRoute::work); })),
      m_activity(new DrillRow(PopoverSymbol::pulse, QStringLiteral("Activity"),
                              [open] { open(PopoverScreenRoute::activity); }))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(10);
    auto* card = new PopoverCard(4);
    card->addWidget(m_work);
    auto* dividerBox = new QWidget;
    auto* dividerLayout = new QVBoxLayout(dividerBox);
    dividerLayout->setContentsMargins(0, 0, 8, 0);
    dividerLayout->addWidget(new RowDivider(42));
    card->addWidget(dividerBox);
    card->addWidget(m_activity);
    m_stack->addWidget(card);
}

QString NeedsYouSection::workDetail(const PopoverContent& content)
{
    // A missing list means it is still loading, while an empty one means nothing waits; the two
    // must read differently.
    if (!content.work) {
        return QStringLiteral("Loading…");
    }
    if (content.work->isEmpty()) {
        return QStringLiteral("Nothing waiting for your approval");
    }
    QList<WorkItem> items;
    for (const PopoverContent::WorkRow& row : *content.work) {
        items.append(row.item);
    }
    const auto oldest = PopoverModel::oldestWords(items, content.now.clock);
    return oldest ? QStringLiteral("Waiting for approval · ") + *oldest : QStringLiteral("Waiting for approval");
}

QString NeedsYouSection::activityDetail(const PopoverContent& content)
{
    if (!content.activity) {
        return QStringLiteral("Loading…");
    }
    // Tested only once the activity itself is present, so a missing summary here means a quiet day
    // and not a pending load.
    if (!content.activityToday) {
        return QStringLiteral("Nothing new today");
    }
    return *content.activityToday + QStringLiteral(" today");
}

bool NeedsYouSection::setContent(const PopoverContent& content, const PopoverActions& actions)
{
    bool changed = false;
    // An equal note keeps its card and just receives the new actions, which doesn't count as a
    // change.
    if (m_nimbra && content.nimbra && m_nimbra->nimbra() == *content.nimbra) {
        m_nimbra->setActions(actions);
    } else if (m_nimbra || content.nimbra) {
        // The note changes rarely; a new note gets a new card.
        delete m_nimbra;
        // Cleared at once so that, when no new note follows, the next call doesn't compare against
        // a deleted card.
        m_nimbra = nullptr;
        if (content.nimbra) {
            m_nimbra = new NimbraCard(*content.nimbra, actions);
            m_stack->insertWidget(0, m_nimbra);
            // A layout shows a widget added to a visible parent only on a later event-loop turn;
            // this shows it now.
            m_nimbra->show();
        }
        changed = true;
    }
    const qint64 waiting = content.work ? content.work->size() : 0;
    // The call on the right of |= runs whatever `changed` holds; a short-circuiting || could leave
    // a row with old details.
    changed |= m_work->setDetail(workDetail(content), waiting, waiting != 0);
    changed |= m_activity->setDetail(activityDetail(content), std::nullopt, false);
    return changed;
}

} // namespace pelorin
