/*
 * Declares a list row that keeps a copy of the activity it shows and can be refilled in place.
 * Callers hand new data to setRow() and learn from its result whether the row changed. The static
 * text helpers work from their arguments alone, so wording can be had without a widget.
 */
#pragma once

#include "popover/HoverRow.h"
#include "popover/PopoverActivityRow.h"

#include <QLocale>
#include <QTimeZone>
#include <optional>

namespace pelorin {

class PopoverLabel;
class PopoverSymbolView;
class ProjectBadge;

// One activity: the project's badge, what happened, where it came from and when.
class ActivityRowView : public HoverRow
{
    Q_OBJECT

public:
    ActivityRowView(const PopoverActivityRow& row, const std::optional<QString>& faviconURL, std::function<void()> open,
                    QWidget* parent = nullptr);

    bool setRow(const PopoverActivityRow& row, const std::optional<QString>& faviconURL);
    const PopoverActivityRow& row() const { return m_row; }
    void setDividerAbove(bool divider);
    bool dividerAbove() const { return m_dividerAbove; }
    bool showsWarning() const;

    static QString metaText(const PopoverActivityRow& row);
    static QString timeText(const QDateTime& occurredAt, const QTimeZone& zone, const QLocale& locale);

    PopoverLabel* titleLabel() const { return m_title; }
    PopoverLabel* metaLabel() const { return m_meta; }
    PopoverLabel* timeLabel() const { return m_time; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void apply();

    // The values last applied; setRow() compares against them to skip needless work.
    PopoverActivityRow m_row;
    std::optional<QString> m_faviconURL;
    bool m_dividerAbove = false;
    // Plain pointers that this class never deletes: once laid out, the widgets belong to Qt's
    // parent-child tree.
    ProjectBadge* m_badge;
    PopoverSymbolView* m_warning;
    PopoverLabel* m_title;
    PopoverLabel* m_meta;
    PopoverLabel* m_time;
};

} // namespace pelorin
