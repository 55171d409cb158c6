#pragma once

#include "popover/HoverRow.h"
#include "popover/PopoverProjectRow.h"

namespace pelorin {

class ChangeMark;
class OnlineTag;
class PopoverLabel;
class ProjectBadge;
class TrendMark;

// One watched project: badge, name with visitors online, the figure's noun, a trend, the figure and its change.
class ProjectRowView : public HoverRow
{
    Q_OBJECT

public:
    ProjectRowView(const PopoverProjectRow& row, int slots, std::function<void()> open, QWidget* parent = nullptr);

    // Updates the row in place; answers whether anything changed.
    bool setRow(const PopoverProjectRow& row, int slots);
    const PopoverProjectRow& row() const { return m_row; }
    int slots() const { return m_slots; }
    // A hairline over the top edge, for every row but the first.
    void setDividerAbove(bool divider);
    bool dividerAbove() const { return m_dividerAbove; }

    static QString help(const PopoverProjectRow& row);
    // The change column: 60 wide, or the change's natural width and 4 more when that is wider, so a
    // wide capsule keeps clear of the figure; the name gives way instead.
    static int changeColumnWidth(int naturalWidth);
    static QString previousText(const PopoverProjectRow& row);

    PopoverLabel* nameLabel() const { return m_name; }
    PopoverLabel* valueLabel() const { return m_value; }
    PopoverLabel* previousLabel() const { return m_previous; }
    ChangeMark* changeMark() const { return m_change; }
    OnlineTag* onlineTag() const { return m_onlineTag; }
    TrendMark* trendMark() const { return m_trend; }

    static constexpr int height = 46;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void apply(const PopoverProjectRow* previous);

    PopoverProjectRow m_row;
    int m_slots;
    bool m_dividerAbove = false;
    ProjectBadge* m_badge;
    PopoverLabel* m_name;
    OnlineTag* m_onlineTag;
    PopoverLabel* m_noun;
    TrendMark* m_trend;
    PopoverLabel* m_value;
    PopoverLabel* m_previous;
    ChangeMark* m_change;
};

} // namespace pelorin
