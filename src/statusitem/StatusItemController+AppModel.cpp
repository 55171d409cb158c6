#include "app/AppModel.h"
#include "app/MenuBarMode.h"
#include "live/ActivityAnnouncements.h"
#include "statusitem/StatusItemContent.h"
#include "statusitem/StatusItemController.h"
#include "statusitem/StatusItemInputs.h"
#include "statusitem/StatusItemPresenter.h"
#include "statusitem/StatusProjectFigure.h"

namespace pelorin {

namespace {

constexpr int statusMinuteColumns = 12;

} // namespace

StatusItemContent StatusItemController::statusItemContent(const AppModel& model, QDateTime now)
{
    StatusItemInputs inputs;
    inputs.mode = menuBarMode::fromRawValue(model.preferences().menuBarDisplay);
    inputs.configured = model.isConfigured();
    inputs.connectionFailed = model.connectionState() == AppModel::ConnectionState::failed;
    if (const LiveStore* store = model.liveStore()) {
        inputs.liveStale = store->liveStaleSince(now).has_value();
        inputs.liveConnected = store->link().is<LiveStore::Link::Live>();
        if (!store->projectLive().isEmpty() && !inputs.liveStale) {
            inputs.onlineTotal = store->onlineTotal();
        }
        inputs.minuteColumns = store->minutes().columns(std::nullopt, now, statusMinuteColumns);
        inputs.stoppedSourceCount = int(ActivityAnnouncements::stoppedSources(store->activity()).size());
        inputs.waitingWorkCount = int(store->work().size());
    }
    inputs.figures = statusFigures(model);
    inputs.pulse = model.statusPulse();
    return StatusItemPresenter::content(inputs);
}

QList<StatusProjectFigure> StatusItemController::statusFigures(const AppModel& model)
{
    const std::optional<DashboardSnapshot>& snapshot = model.snapshot();
    if (!snapshot || snapshot->projects.isEmpty()) {
        return {};
    }
    QSet<QString> ids;
    for (const ProjectDashboard& dashboard : snapshot->projects) {
        ids.insert(dashboard.id());
    }
    const AppPreferences& preferences = model.preferences();
    return StatusProjectFigure::figures(*snapshot, preferences.pinnedProjectIDs, model.liveProjectOrder(ids),
                                        preferences.preferredMetricKeys);
}

} // namespace pelorin
