#pragma once

#include "live/LiveTrafficSubwindowRequest.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace pelorin {

// What is asked of the live-traffic service for one project.
struct LiveTrafficRequest
{
    qint64 windowMillis = 0;
    int limit = 0;
    QString source;
    QList<LiveTrafficSubwindowRequest> subwindows;

    bool operator==(const LiveTrafficRequest&) const = default;

    QJsonObject toJson() const;

    // The request of every live read: the five latest whole minutes as cumulative windows
    // ("minute_0" to "minute_4") and a five-minute "presence" window.
    static LiveTrafficRequest board(const QDateTime& now);

    // Requests that fill the older minutes 4 up to `through`, at most eight keys each. Consecutive
    // requests share one key, because the first window of an answer only serves as the base of the
    // next difference. Empty when `through` is below 5.
    static QList<LiveTrafficRequest> backfill(const QDateTime& now, int through);
};

} // namespace pelorin
