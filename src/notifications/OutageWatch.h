#pragma once

#include "notifications/PlannedNotification.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace pelorin {

// One server outage being watched: when it started, when the server was first seen answering
// again, and whether the "down" notice went out. The empty value is the idle watch.
struct OutageWatch
{
    // How long the server must stay unreachable before the user is told.
    static constexpr qint64 noticeAfterSeconds = 300;

    std::optional<QDateTime> since;
    std::optional<QDateTime> until;
    bool announced = false;

    bool operator==(const OutageWatch&) const = default;

    // Feeds one observation: the live store's unreachable-since time (none while the server
    // answers), the time now, whether a notice may be posted now and the host to name. Returns
    // the notice to post, if any. Times are worded in `zone`.
    std::optional<PlannedNotification> observe(const std::optional<QDateTime>& unreachableSince, const QDateTime& now,
                                               bool canNotify, const QString& host,
                                               const QTimeZone& zone = QTimeZone::systemTimeZone());
};

} // namespace pelorin
