#pragma once

#include "live/PortfolioToday.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace pelorin {

// Today's figures of the watched projects, as the Now card words them ("1,204 visitors · 12 sign-ups").
struct PopoverTodaySummary
{
    struct Figure
    {
        double value = 0;
        QString noun;
        QString plural;

        bool operator==(const Figure&) const = default;
    };

    // When the service computed today's figures.
    QDateTime asOf;
    // In the order of the service's metrics; only the metrics the today line knows give a figure.
    QList<Figure> figures;

    bool operator==(const PopoverTodaySummary&) const = default;

    // Nothing without today's figures; a summary, possibly without figures, otherwise.
    static std::optional<PopoverTodaySummary> make(const std::optional<PortfolioToday>& today,
                                                   const QSet<QString>& watched);
};

} // namespace pelorin
