/*
 * Builds the requests for live reads and turns them into JSON. Both builders round the given time
 * down to its minute and count back from there, so "minute_k" starts k minutes before the current
 * minute began. Board covers minutes 0 to 4, and backfill starts again at 4 so that the two sets
 * join.
 */
#include "live/LiveTrafficRequest.h"

#include <QJsonArray>
#include <algorithm>

namespace pelorin {

namespace {

constexpr qint64 minuteMillis = 60'000;

const QString pelorinSource = QStringLiteral("pelorin");

qint64 minuteStart(const QDateTime& now)
{
    const qint64 ms = now.toMSecsSinceEpoch();
    // Floor, so that a time before 1970 still falls into the minute that contains it.
    qint64 minutes = ms / minuteMillis;
    // Division truncates toward zero: -1 ms gives 0 with remainder -1, and the step down makes the
    // result -60000.
    if (ms % minuteMillis < 0) {
        --minutes;
    }
    return minutes * minuteMillis;
}

LiveTrafficSubwindowRequest minuteWindow(qint64 start, int k)
{
    return LiveTrafficSubwindowRequest{QStringLiteral("minute_") + QString::number(k), std::nullopt,
                                       start - k * minuteMillis};
}

} // namespace

QJsonObject LiveTrafficRequest::toJson() const
{
    QJsonArray windows;
    for (const auto& window : subwindows) {
        windows.append(window.toJson());
    }
    return QJsonObject{
        {QStringLiteral("window_millis"), windowMillis},
        {QStringLiteral("limit"), limit},
        {QStringLiteral("source"), source},
        {QStringLiteral("subwindows"), windows},
    };
}

LiveTrafficRequest LiveTrafficRequest::board(const QDateTime& now)
{
    const qint64 start = minuteStart(now);
    LiveTrafficRequest request{6 * minuteMillis, 100, pelorinSource, {}};
    for (int k = 0; k <= 4; ++k) {
        request.subwindows.append(minuteWindow(start, k));
    }
    request.subwindows.append(LiveTrafficSubwindowRequest{QStringLiteral("presence"), 5 * minuteMillis, std::nullopt});
    return request;
}

QList<LiveTrafficRequest> LiveTrafficRequest::backfill(const QDateTime& now, int through)
{
    QList<LiveTrafficRequest> requests;
    if (through < 5) {
        return requests;
    }
    const qint64 start = minuteStart(now);
    int first = 4;
    while (true) {
        // Seven steps past `first` make eight keys. With `through` 12 the first request holds 4 to
        // 11 and the second 11 and 12.
        const int last = std::min(through, first + 7);
        // The oldest start lies up to last + 1 minutes before `now`, so this leaves at least one
        // minute to spare: 7 minutes when `last` is 5.
        LiveTrafficRequest request{(last + 2) * minuteMillis, 1, pelorinSource, {}};
        for (int k = first; k <= last; ++k) {
            request.subwindows.append(minuteWindow(start, k));
        }
        requests.append(request);
        if (through < first + 8) {
            break;
        }
        // Starting at `last`, not after it, repeats the key that the next difference needs as its
        // base.
        first = last;
    }
    return requests;
}

} // namespace pelorin
