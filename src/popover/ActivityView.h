#pragma once

#include "popover/PopoverActions.h"
#include "popover/PopoverContent.h"

#include <QHash>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace pelorin {

class ActivityRowView;
class EmptyNote;
class PopoverLabel;

// The activity drill-down: the last 14 days grouped by day. Rows are kept by id, day groups by label.
class ActivityView : public QWidget
{
    Q_OBJECT

public:
    explicit ActivityView(QWidget* parent = nullptr);

    bool setContent(const PopoverContent& content, const PopoverActions& actions);

    // The day labels shown, in order, each with its rows' ids.
    QList<std::pair<QString, QStringList>> days() const;
    ActivityRowView* row(const QString& id) const { return m_rows.value(id); }
    EmptyNote* emptyNote() const { return m_empty; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    class DayGroup;

    PopoverActions m_actions;
    QScrollArea* m_scroll;
    QVBoxLayout* m_list;
    PopoverLabel* m_caption;
    QWidget* m_emptyBox;
    EmptyNote* m_empty;
    QHash<QString, ActivityRowView*> m_rows;
    QHash<QString, DayGroup*> m_groups;
    QList<std::pair<QString, QStringList>> m_days;
};

} // namespace pelorin
