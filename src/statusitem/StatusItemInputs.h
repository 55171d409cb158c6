#pragma once

#include "app/MenuBarMode.h"
#include "statusitem/StatusProjectFigure.h"

#include <QList>
#include <QString>
#include <optional>

namespace pelorin {

// Everything the status item's content is made from, gathered from the app model and the live store.
struct StatusItemInputs
{
    MenuBarMode mode = MenuBarMode::live;
    // A session token is held and the base URL is not blank.
    bool configured = false;
    bool connectionFailed = false;
    bool liveConnected = false;
    // The last successful live read is too old to show its figures.
    bool liveStale = false;
    std::optional<int> onlineTotal;
    // Page views per minute, oldest first; an empty entry is a minute without data.
    QList<std::optional<double>> minuteColumns;
    // At most three.
    QList<StatusProjectFigure> figures;
    std::optional<QString> pulse;
    int stoppedSourceCount = 0;
    int waitingWorkCount = 0;

    bool operator==(const StatusItemInputs&) const = default;
};

} // namespace pelorin
