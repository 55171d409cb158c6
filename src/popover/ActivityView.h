#pragma once

#include "popover/DrillListView.h"
#include "popover/PopoverActions.h"
#include "popover/PopoverContent.h"

#include <QHash>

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

private:
    class DayGroup;

    PopoverActions m_actions;
    PopoverLabel* m_caption;
    QHash<QString, ActivityRowView*> m_rows;
    QHash<QString, DayGroup*> m_groups;
    QList<std::pair<QString, QStringList>> m_days;
};

} // namespace pelorin
