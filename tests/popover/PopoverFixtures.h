/*
 * Builds model values for the popover's tests around one fixed moment, now, from which hoursAgo()
 * and through it note() take their times. Everything is inline, so several test sources can
 * include the header. The using directives inside the namespace also reach a test that uses
 * popoverfixtures, giving it the pelorin names and the _s literal.
 */
#pragma once

#include "client/ProjectDashboard.h"
#include "live/ActivityEvent.h"
#include "live/LiveTrafficResult.h"
#include "live/NimbraNote.h"
#include "live/WorkItem.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

// Small builders for the popover's tests: only the fields a test names are set.
namespace popoverfixtures {

using namespace pelorin;
using namespace Qt::Literals::StringLiterals;

inline const QLocale enUS{u"en_US"_s};
// Must stay above now, which is built from it.
inline const QTimeZone newYork{"America/New_York"};

// 15:00 in New York on Thursday, 17 December 2026.
inline const QDateTime now = QDateTime(QDate(2026, 12, 17), QTime(15, 0), newYork);

// Epoch milliseconds, counted as elapsed time; fractions work, so 0.5 lies 1'800'000 ms before
// now.
inline qint64 hoursAgo(double hours)
{
    return now.toMSecsSinceEpoch() - static_cast<qint64>(hours * 3'600'000);
}

inline ActivityEvent event(const QString& id, const QString& projectID, const QString& kind, qint64 occurredAt)
{
    ActivityEvent e;
    e.id = id;
    e.projectID = projectID;
    e.kind = kind;
    e.occurredAt = occurredAt;
    e.recordedAt = occurredAt;
    return e;
}

inline PortfolioMetric metric(const QString& key, double value, QList<double> trend = {}, bool current = true)
{
    PortfolioMetric m;
    m.metricKey = key;
    m.value = value;
    m.unit = u"count"_s;
    m.currentDataAvailable = current;
    for (qsizetype i = 0; i < trend.size(); ++i) {
        // Points are one day apart, starting at the epoch: a trend of {1, 2} gets the times 0 and
        // 86'400'000.
        m.trend.append(PortfolioMetricPoint{i * 86'400'000LL, trend.at(i)});
    }
    return m;
}

inline ProjectDashboard dashboard(const QString& id, const QString& name, QList<PortfolioMetric> metrics = {},
                                  std::optional<QString> favicon = {})
{
    ProjectDashboard d;
    d.project.id = id;
    d.project.name = name;
    d.project.defaultCurrency = u"USD"_s;
    d.project.faviconURL = std::move(favicon);
    // Without metrics the portfolio stays absent, so a test that dereferences it must pass at
    // least one.
    if (!metrics.isEmpty()) {
        PortfolioProject row;
        row.projectID = id;
        row.metrics = std::move(metrics);
        d.portfolio = row;
    }
    d.liveDataLoaded = true;
    return d;
}

inline LiveTrafficResult liveResult(const QString& projectID, int online, QList<LiveTrafficBreakdownRow> pages = {})
{
    LiveTrafficResult r;
    r.projectID = projectID;
    r.onlineCount = online;
    // An empty list leaves currentPages as constructed instead of setting it to an empty list.
    if (!pages.isEmpty()) {
        r.currentPages = std::move(pages);
    }
    return r;
}

inline WorkItem workItem(const QString& id, const QString& projectID, std::optional<qint64> createAt = {})
{
    WorkItem item;
    item.id = id;
    item.projectID = projectID;
    item.title = u"Post "_s + id;
    item.createAt = createAt;
    item.availableActions = QList<QString>{u"approve"_s, u"reject"_s};
    return item;
}

inline NimbraNote note(const QString& id, const QString& projectID, std::optional<qint64> expiresAt,
                       std::optional<QString> actionLabel)
{
    NimbraNote n;
    n.id = id;
    n.projectID = projectID;
    n.type = u"risk"_s;
    n.title = u"Note "_s + id;
    n.anchoredAt = hoursAgo(1);
    n.expiresAt = expiresAt;
    // Without a label the note has no action at all, rather than one with an empty label.
    if (actionLabel) {
        n.action = NimbraNote::Action{actionLabel, std::nullopt};
    }
    return n;
}

} // namespace popoverfixtures
