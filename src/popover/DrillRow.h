#pragma once

#include "popover/HoverRow.h"
#include "popover/PopoverSymbol.h"

#include <optional>

namespace pelorin {

class CountBadge;
class PopoverLabel;

// A row that leads to a drill-down: icon tile, title, one-line detail, an optional count and a chevron.
class DrillRow : public HoverRow
{
    Q_OBJECT

public:
    DrillRow(PopoverSymbol symbol, const QString& title, std::function<void()> action, QWidget* parent = nullptr);

    // Updates the detail and count; a count below 1 shows no badge.
    bool setDetail(const QString& detail, std::optional<qint64> count, bool emphasized);

    QString detail() const;
    // The badge when one shows.
    CountBadge* badge() const;

private:
    PopoverLabel* m_title;
    PopoverLabel* m_detail;
    CountBadge* m_badge;
};

} // namespace pelorin
