/*
 * Derives page views per minute from cumulative counts, keeps them per project for a limited time,
 * and sums them into chart columns. `record` runs each result through `minutes`, stores what comes
 * out and then trims by the time it was given; `columns` later looks the same keys up again. Both
 * sides meet at the minute start in milliseconds, so a stored value shows up in a column just when
 * its window start falls exactly on a whole minute.
 */
#include "live/LiveMinuteHistory.h"

#include <algorithm>

namespace pelorin {

namespace {

constexpr qint64 minuteMillis = 60'000;

// Rounds down to a whole minute, also before 1970. Integer division rounds towards zero, so -1 ms
// would give minute 0; the negative remainder moves it to -60'000.
qint64 minuteStart(qint64 ms)
{
    qint64 minutes = ms / minuteMillis;
    if (ms % minuteMillis < 0) {
        --minutes;
    }
    return minutes * minuteMillis;
}

// k of a "minute_k" key, or nothing for any other key.
std::optional<int> minuteIndex(const QString& key)
{
    static const QString prefix = QStringLiteral("minute_");
    if (!key.startsWith(prefix)) {
        return std::nullopt;
    }
    const QStringView rest = QStringView(key).mid(prefix.size());
    // Nine digits at most keep the number below 1'000'000'000, so the sum below cannot overflow an
    // int.
    if (rest.isEmpty() || rest.size() > 9) {
        return std::nullopt;
    }
    int k = 0;
    for (const QChar c : rest) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        k = k * 10 + (c.unicode() - u'0');
    }
    return k;
}

} // namespace

QMap<qint64, double> LiveMinuteHistory::minutes(const LiveTrafficResult& result)
{
    struct Indexed
    {
        int k;
        // Points into the result's own list, which outlives this local use.
        const LiveTrafficWindow* window;
    };
    QList<Indexed> windows;
    if (result.subwindows) {
        for (const auto& window : *result.subwindows) {
            if (const auto k = minuteIndex(window.key)) {
                windows.append(Indexed{*k, &window});
            }
        }
    }
    // The differences below need neighbours side by side, and the order of the answer is not
    // relied on.
    std::stable_sort(windows.begin(), windows.end(), [](const Indexed& a, const Indexed& b) { return a.k < b.k; });

    QMap<qint64, double> minutes;
    std::optional<Indexed> previous;
    for (const auto& current : windows) {
        const double views = current.window->pageViewCount;
        // With counts of 5, 12 and 20 for minute_0, minute_1 and minute_3, the first minute gets 5
        // and the second 12 - 5 = 7. minute_3 gets no entry: without minute_2 its 8 extra views
        // could belong to either minute.
        if (current.k == 0) {
            minutes.insert(current.window->windowStart, std::max(views, 0.0));
        } else if (previous && current.k == previous->k + 1) {
            // The service's counts may move between windows: a shrinking count is no negative minute.
            minutes.insert(current.window->windowStart, std::max(views - previous->window->pageViewCount, 0.0));
        }
        // Set even when the window gave no minute, so counting resumes after a gap: minute_4 can
        // still be measured against minute_3.
        previous = current;
    }
    return minutes;
}

void LiveMinuteHistory::record(const QMap<QString, LiveTrafficResult>& results, const QDateTime& now, bool overwrite)
{
    for (auto it = results.constBegin(); it != results.constEnd(); ++it) {
        auto& stored = byProject[it.key()];
        const QMap<qint64, double> fresh = minutes(it.value());
        for (auto minute = fresh.constBegin(); minute != fresh.constEnd(); ++minute) {
            // Without `overwrite` only gaps are filled, so older answers can be merged without
            // disturbing figures already stored.
            if (overwrite || !stored.contains(minute.key())) {
                stored.insert(minute.key(), minute.value());
            }
        }
    }
    trim(now);
}

void LiveMinuteHistory::trim(const QDateTime& now)
{
    const qint64 cutoff = now.toMSecsSinceEpoch() - retentionMillis;
    for (auto& minutes : byProject) {
        // Minute starts are sorted: everything older than the cut-off sits at the front.
        minutes.erase(minutes.begin(), minutes.lowerBound(cutoff));
    }
}

void LiveMinuteHistory::forget(const QSet<QString>& projectIDs)
{
    for (const auto& projectID : projectIDs) {
        byProject.remove(projectID);
    }
}

QList<std::optional<double>> LiveMinuteHistory::columns(const std::optional<QSet<QString>>& projectIDs,
                                                        const QDateTime& endingAt, int count) const
{
    QList<std::optional<double>> columns;
    if (count <= 0) {
        return columns;
    }
    columns.reserve(count);
    const qint64 endMinute = minuteStart(endingAt.toMSecsSinceEpoch());
    for (int c = count - 1; c >= 0; --c) {
        // For an `endingAt` of 12:34:56 and a count of 3, the columns are 12:32, 12:33 and 12:34.
        const qint64 minute = endMinute - c * minuteMillis;
        std::optional<double> sum;
        for (auto it = byProject.constBegin(); it != byProject.constEnd(); ++it) {
            if (projectIDs && !projectIDs->contains(it.key())) {
                continue;
            }
            const auto found = it->constFind(minute);
            if (found != it->constEnd()) {
                // The first project found turns the empty sum into a number, which keeps a minute
                // with zero views apart from a minute nobody has data for.
                sum = sum.value_or(0) + found.value();
            }
        }
        columns.append(sum);
    }
    return columns;
}

} // namespace pelorin
