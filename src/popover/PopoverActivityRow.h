#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace pelorin {

// One row of the popover's activity list, identified by `id` (the event's id).
struct PopoverActivityRow
{
    QString id;
    QString projectID;
    QString projectName;
    QString title;
    // "from " and the display label of the event's acquisition source or channel.
    std::optional<QString> detail;
    QDateTime occurredAt;
    // A failed payment or a source that stopped.
    bool isWarning = false;

    bool operator==(const PopoverActivityRow&) const = default;
};

} // namespace pelorin
