#pragma once

#include "popover/DrillListView.h"
#include "popover/KeyedRows.h"
#include "popover/PopoverActions.h"
#include "popover/PopoverContent.h"

namespace pelorin {

class SectionLabel;
class WorkCard;

// The work drill-down: one card per item waiting for approval, kept by item id across updates.
class WorkView : public DrillListView
{
    Q_OBJECT

public:
    explicit WorkView(QWidget* parent = nullptr);

    bool setContent(const PopoverContent& content, const PopoverActions& actions);

    QList<WorkCard*> cards() const;
    WorkCard* card(const QString& itemID) const { return m_cards.value(itemID); }
    // True while a card waits for an action's answer or shows how one failed: closing the popover
    // must not lose that answer.
    bool holdsAnOutcome() const;
    SectionLabel* heading() const { return m_heading; }

private:
    SectionLabel* m_heading;
    KeyedRows<WorkCard> m_cards;
};

} // namespace pelorin
