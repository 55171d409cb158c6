#pragma once

#include "popover/KeyedRows.h"
#include "popover/PopoverActions.h"
#include "popover/PopoverContent.h"

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace pelorin {

class ChangeSummaryLine;
class EmptyNote;
class PopoverCard;
class ProjectRowView;
class RowDivider;
class SectionLabel;

// The watched projects under a "Projects" heading, with the change summary above them. Rows are kept by
// project id across updates, so hover and order survive a rebuild; nine rows or more scroll in 368 pixels.
class ProjectsSection : public QWidget
{
    Q_OBJECT

public:
    explicit ProjectsSection(QWidget* parent = nullptr);

    // Updates the section in place; answers whether anything changed.
    bool setContent(const PopoverContent& content, const PopoverActions& actions);

    QList<ProjectRowView*> rowViews() const;
    QScrollArea* scrollArea() const { return m_scroll; }
    SectionLabel* heading() const { return m_heading; }
    ChangeSummaryLine* summaryLine() const { return m_summary; }
    EmptyNote* emptyNote() const { return m_empty; }
    QWidget* rowStack() const { return m_rows; }

    static constexpr int rowHeight = 46;
    static constexpr int maximumRowsHeight = 368;
    static std::optional<QString> headingDetail(const PopoverContent& content);

private:
    PopoverActions m_actions;
    SectionLabel* m_heading;
    PopoverCard* m_card;
    ChangeSummaryLine* m_summary;
    RowDivider* m_summaryDivider;
    EmptyNote* m_empty;
    QWidget* m_rows;
    QVBoxLayout* m_rowLayout;
    QScrollArea* m_scroll;
    KeyedRows<ProjectRowView> m_rowViews;
};

} // namespace pelorin
