#pragma once

#include "live/WorkAction.h"
#include "live/WorkItem.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace pelorin {

// All the popover's screens can ask of the app. The app model's actions hold it weakly and do nothing once
// it is gone; a default-made value does nothing at all.
struct PopoverActions
{
    // Opens the web board of one project, or of the whole portfolio without an id.
    std::function<void(const std::optional<QString>& projectID)> openBoard = [](const std::optional<QString>&) {};
    std::function<void()> askNimbra = [] {};
    std::function<void()> installUpdate = [] {};
    // Approves or rejects the item; throws the live store's error when the service refuses or cannot be
    // reached. Without an app model or a live store it finishes at once without failing.
    std::function<QCoro::Task<void>(WorkAction action, WorkItem item)> act = &PopoverActions::nothing;

private:
    static QCoro::Task<void> nothing(WorkAction, WorkItem) { co_return; }
};

} // namespace pelorin
