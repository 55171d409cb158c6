#pragma once

#include "live/LiveTrafficResult.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

namespace pelorin {

// Page views per project and minute for the last 31 minutes, as the menu-bar bars and the charts
// show them. A plain value; its owner mutates its own copy.
struct LiveMinuteHistory
{
    // Project id → minute start (ms since 1970) → page views in that minute.
    QMap<QString, QMap<qint64, double>> byProject;

    // How far back a minute is kept: 31 minutes before the time of the latest `record`.
    static constexpr qint64 retentionMillis = 1'860'000;

    bool operator==(const LiveMinuteHistory&) const = default;

    // Page views per minute from the cumulative "minute_k" windows of one result: each minute is
    // the difference of two neighbouring windows, keyed by the window start the service returned.
    static QMap<qint64, double> minutes(const LiveTrafficResult& result);

    // Merges the minutes of every result into the project's history (a stored minute is replaced
    // only with `overwrite`), then drops minutes older than the retention.
    void record(const QMap<QString, LiveTrafficResult>& results, const QDateTime& now, bool overwrite);

    void forget(const QSet<QString>& projectIDs);

    // `count` columns, oldest first, the last one being the minute that holds `endingAt`: the sum of
    // the selected projects' page views in that minute, or nothing when none of them has it.
    // No set selects every project; an empty set selects none.
    QList<std::optional<double>> columns(const std::optional<QSet<QString>>& projectIDs, const QDateTime& endingAt,
                                         int count) const;

private:
    void trim(const QDateTime& now);
};

} // namespace pelorin
