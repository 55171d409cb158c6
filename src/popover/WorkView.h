#pragma once

#include "popover/PopoverActions.h"
#include "popover/PopoverContent.h"

#include <QHash>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace pelorin {

class EmptyNote;
class PopoverCard;
class SectionLabel;
class WorkCard;

// The work drill-down: one card per item waiting for approval, kept by item id across updates.
class WorkView : public QWidget
{
    Q_OBJECT

public:
    explicit WorkView(QWidget* parent = nullptr);

    bool setContent(const PopoverContent& content, const PopoverActions& actions);

    QList<WorkCard*> cards() const;
    WorkCard* card(const QString& itemID) const { return m_cards.value(itemID); }
    EmptyNote* emptyNote() const { return m_empty; }
    SectionLabel* heading() const { return m_heading; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    QScrollArea* m_scroll;
    QVBoxLayout* m_list;
    SectionLabel* m_heading;
    QWidget* m_emptyBox;
    EmptyNote* m_empty;
    QHash<QString, WorkCard*> m_cards;
    QStringList m_order;
};

} // namespace pelorin
