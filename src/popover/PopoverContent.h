#pragma once

#include "live/LiveStore.h"
#include "live/NimbraNote.h"
#include "live/WorkAction.h"
#include "live/WorkItem.h"
#include "popover/PopoverActivityRow.h"
#include "popover/PopoverProjectRow.h"
#include "popover/PopoverTodaySummary.h"
#include "popover/PopoverUpdate.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace pelorin {

struct PopoverContentInputs;

// Everything the popover shows for one minute: copies only, never references into the app model or the
// live store. The views compare it with the previous minute's value and update in place.
struct PopoverContent
{
    // The Now card.
    struct Now
    {
        // Visitors online over all projects; only while the live figures are fresh and results exist.
        std::optional<int> online;
        // The last successful live-traffic read, when it is more than 180 seconds old.
        std::optional<QDateTime> staleSince;
        // 30 page-view columns over all projects, oldest first, the last one the minute holding `clock`;
        // empty without a live store.
        QList<std::optional<double>> minutes;
        std::optional<LiveStore::Link> link;
        std::optional<PopoverTodaySummary> today;
        // The time the content was built for.
        QDateTime clock;

        bool operator==(const Now&) const = default;
    };

    // The assistant note to show.
    struct Nimbra
    {
        NimbraNote note;
        // Empty when the dashboard does not hold the note's project.
        QString projectName;
        std::optional<QString> faviconURL;
        // How many further notes are worth showing.
        int more = 0;

        bool operator==(const Nimbra&) const = default;
    };

    // One work item waiting for approval, identified by its item's id.
    struct WorkRow
    {
        WorkItem item;
        // "Project" when the dashboard does not hold the item's project.
        QString projectName;
        std::optional<QString> faviconURL;
        // The decision in flight for the item.
        std::optional<WorkAction> pending;

        bool operator==(const WorkRow&) const = default;
    };

    Now now;
    // "Last 30 days"; absent without a dashboard.
    std::optional<QString> rangeWords;
    // "Last 30 days vs the 30 before"; absent without a dashboard.
    std::optional<QString> comparisonWords;
    // The days of the dashboard range; 30 when the range key names none.
    int rangeDays = 30;
    // The trend points the dashboard asks for in its range, and so the slots of a project's flow trend.
    int trendSlots = 30;
    // In the watched project order.
    QList<PopoverProjectRow> projects;
    std::optional<Nimbra> nimbra;
    // Absent until work has been read successfully once and while none is known.
    std::optional<QList<WorkRow>> work;
    // Absent until activity has been read successfully once and while there are no rows; at most 30.
    std::optional<QList<PopoverActivityRow>> activity;
    // The counts sentence of today's listed activity.
    std::optional<QString> activityToday;
    // Project id → favicon address, for every dashboard project that has one.
    QMap<QString, QString> faviconURLs;
    // The app is configured, so links to the web board can be built.
    bool canOpenBoard = false;
    // The assistant's global shortcut is switched on and registered.
    bool askNimbraShortcut = false;
    // Its keys as the desktop names them, while shown; empty while unknown (the asked-for keys show).
    QString askNimbraShortcutKeys;
    std::optional<PopoverUpdate> update;

    bool operator==(const PopoverContent&) const = default;

    // The content for `now` from a value copy of what the app model and the live store hold. Calendar days
    // are taken in `zone`, which must be the zone the views word days in (PopoverStyle::timeZone()), or
    // today's counts and the activity's "Today" disagree; figures and dates are written for `locale`.
    static PopoverContent assemble(const PopoverContentInputs& inputs, const QDateTime& now, const QTimeZone& zone,
                                   const QLocale& locale);

    // The trend points the dashboard reads for a range key: "7d" 14, "90d" 45, anything else 30.
    static int trendSlotsFor(const QString& rangeKey);
};

} // namespace pelorin
