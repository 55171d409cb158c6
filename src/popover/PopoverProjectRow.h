#pragma once

#include "shared/ChangeWords.h"

#include <QList>
#include <QString>
#include <optional>

namespace pelorin {

// One project row of the popover, identified by `id` (the project's id).
struct PopoverProjectRow
{
    QString id;
    QString name;
    // As the service gives it; ProjectBadge decides whether it is fetched.
    std::optional<QString> faviconURL;
    // Visitors online; absent while no fresh live-traffic read is known.
    std::optional<int> online;
    // The first of the project's current pages.
    std::optional<QString> topPage;
    // What the figure counts ("sign-ups", "MRR").
    std::optional<QString> noun;
    // The formatted figure, or "—" when the metric has no current data.
    std::optional<QString> value;
    std::optional<ChangeWords> change;
    // The metric's trend values, oldest first.
    QList<double> trend;
    // Drawn as slot bars (a flow metric) rather than a line.
    bool trendIsFlow = true;

    bool operator==(const PopoverProjectRow&) const = default;
};

} // namespace pelorin
