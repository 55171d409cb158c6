#pragma once

#include "client/PortfolioMetric.h"
#include "client/ProjectDashboard.h"
#include "live/ActivityEvent.h"
#include "live/ActivityKind.h"
#include "live/LiveTrafficResult.h"
#include "live/NimbraNote.h"
#include "live/WorkItem.h"
#include "popover/PopoverActivityRow.h"
#include "popover/PopoverProjectRow.h"
#include "shared/ActivityWording.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <functional>
#include <optional>

namespace pelorin {

// Pure rules that turn the service's records into what the popover shows. No state: the time, the
// time zone and the locale are arguments, so tests pin them and notifications word events alike.
namespace PopoverModel {

// Consecutive activity rows of one calendar day under their heading.
struct ActivityDay
{
    // "Today", "Yesterday" or the date ("Tuesday, December 15").
    QString label;
    QList<PopoverActivityRow> rows;

    bool operator==(const ActivityDay&) const = default;
};

// The assistant note to show and how many more are worth showing.
struct NimbraLine
{
    NimbraNote note;
    int more = 0;

    bool operator==(const NimbraLine&) const = default;
};

// How many project rows improve, worsen, or neither.
struct ChangeSummary
{
    int improving = 0;
    int worsening = 0;
    int other = 0;

    bool operator==(const ChangeSummary&) const = default;
};

// Rows list at most this many activities.
inline constexpr int activityRowLimit = 30;

// Metric shapes counted per period and drawn as slot bars; every other shape is a level.
const QStringList& flowShapes();

// At most 30 rows, newest first (equal times keep their order). Events of projects without a name and of
// unknown kinds are left out, and a source appears once per project, with its newest stop or resume.
QList<PopoverActivityRow> activityRows(const QList<ActivityEvent>& events, const QHash<QString, QString>& projectNames,
                                       const QLocale& locale = QLocale::system());

// The rows in their order, grouped under day headings judged in `zone` against `now`; a heading that
// comes back after another day opens a new group.
QList<ActivityDay> activityDays(const QList<PopoverActivityRow>& rows, const QDateTime& now,
                                const QTimeZone& zone = QTimeZone::systemTimeZone(),
                                const QLocale& locale = QLocale::system());

// The first note that has not expired and offers an action with a label, and the number of further such
// notes; nothing when none qualifies.
std::optional<NimbraLine> nimbraLine(const QList<NimbraNote>& notes, const QDateTime& now);

// The days of a range key such as "30d"; nothing unless it is a positive decimal count followed by "d".
std::optional<int> rangeDays(const QString& rangeKey);
// "Yesterday", "Last 30 days"; any other key unchanged.
QString rangeWords(const QString& rangeKey);
// "Yesterday vs the day before", "Last 30 days vs the 30 before"; any other key unchanged.
QString comparisonWords(const QString& rangeKey);

// What the metric counts: its definition's label, else its key's display label; lower-cased unless it is
// an acronym.
QString noun(const PortfolioMetric& metric);

// One row per dashboard project in `order` (ids not on the dashboard are skipped, projects not in the order
// get no row). `online` is set only when `liveRead`.
QList<PopoverProjectRow> projectRows(const QList<ProjectDashboard>& projects, const QList<QString>& order,
                                     const QMap<QString, LiveTrafficResult>& live, bool liveRead,
                                     const std::function<std::optional<QString>(const QString&)>& preferredMetricKey,
                                     const QLocale& locale = QLocale::system());

// The counts sentence of the listed events that happened on the calendar day of `now`; nothing when empty.
std::optional<QString> todayCounts(const QList<PopoverActivityRow>& rows, const QList<ActivityEvent>& events,
                                   const QDateTime& now, const QTimeZone& zone = QTimeZone::systemTimeZone());

// "oldest today", "oldest 1 day", "oldest 4 days"; nothing when no item has a creation time.
std::optional<QString> oldestWords(const QList<WorkItem>& items, const QDateTime& now);

// "3 waiting for your approval · oldest 2 days".
QString workLine(const QList<WorkItem>& items, const QDateTime& now);

ChangeSummary changeSummary(const QList<PopoverProjectRow>& rows);

} // namespace PopoverModel
} // namespace pelorin
