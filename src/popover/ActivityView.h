#pragma once

#include "popover/DrillListView.h"
#include "popover/KeyedRows.h"
#include "popover/PopoverActions.h"
#include "popover/PopoverContent.h"

namespace pelorin {

class ActivityRowView;
class PopoverLabel;

// The activity drill-down: the last 14 days grouped by day. Rows are kept by id, day groups by label.
class ActivityView : public DrillListView
{
    Q_OBJECT

public:
    explicit ActivityView(QWidget* parent = nullptr);

    bool setContent(const PopoverContent& content, const PopoverActions& actions);

    // The day labels shown, in order, each with its rows' ids.
    QList<std::pair<QString, QStringList>> days() const;
    ActivityRowView* row(const QString& id) const { return m_rows.value(id); }
    // The card that holds the day groups' rows, by the group's place in days().
    QWidget* dayCard(int index) const;

private:
    class DayGroup;

    PopoverActions m_actions;
    PopoverLabel* m_caption;
    KeyedRows<ActivityRowView> m_rows;
    KeyedRows<DayGroup> m_groups;
    QList<std::pair<QString, QStringList>> m_days;
};

} // namespace pelorin
