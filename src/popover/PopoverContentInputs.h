#pragma once

#include "client/DashboardSnapshot.h"
#include "live/LiveStore.h"
#include "popover/PopoverUpdate.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace pelorin {

// What the popover's content is made of, copied out of the app model and its live store, so that
// assembling it is a pure function of values.
struct PopoverContentInputs
{
    // A value copy of the live store's fields that the popover reads.
    struct Live
    {
        LiveStore::Link link;
        LiveStore::ProjectLive projectLive;
        LiveMinuteHistory minutes;
        std::optional<PortfolioToday> today;
        QList<ActivityEvent> activity;
        QList<NimbraNote> notes;
        QList<WorkItem> work;
        LiveStore::WorkActions workActions;
        // When each kind of read last succeeded: a kind counts as read only once it has.
        LiveStore::ReadTimes lastSuccess;

        bool operator==(const Live&) const = default;

        static Live of(const LiveStore& store);
    };

    std::optional<DashboardSnapshot> snapshot;
    // The watched project order (ids) that the project rows follow.
    QList<QString> watchedOrder;
    // Project id → the metric key the user prefers for it.
    QHash<QString, QString> preferredMetricKeys;
    // Absent without a live store.
    std::optional<Live> live;
    bool isConfigured = false;
    bool askNimbraShortcutEnabled = false;
    bool askNimbraShortcutAvailable = false;
    // The keys as the desktop names them; empty while unknown.
    QString askNimbraShortcutKeys;
    std::optional<PopoverUpdate> update;

    bool operator==(const PopoverContentInputs&) const = default;
};

} // namespace pelorin
