#include "app/AppModel.h"
#include "core/Error.h"
#include "popover/PopoverActions.h"
#include "popover/PopoverContent.h"
#include "popover/PopoverContentInputs.h"
#include "popover/PopoverStyle.h"
#include "popover/PopoverUpdate.h"
#include "popover/PopoverWindowSource.h"
#include "shared/UpdateFeature.h"

#include <QLocale>
#include <QPointer>

// The popover's view of the app model: one value of content per minute, the update on offer, and the
// four actions (the update through its feature's plug, the assistant through its hook). The content
// is assembled from value copies, so nothing here holds on to the model.

namespace pelorin {
namespace {

QCoro::Task<void> performWorkAction(QPointer<AppModel> model, WorkAction action, WorkItem item)
{
    if (!model) {
        co_return;
    }
    QPointer<LiveStore> store = model->liveStore();
    if (!store) {
        co_return;
    }
    try {
        auto performing = store->perform(action, std::move(item));
        co_await performing;
    } catch (const Cancelled&) {
        // The store went away with the session: nothing to tell the user.
    }
}

} // namespace

PopoverContent PopoverWindowSource::popoverContent(const AppModel& model, QDateTime at, bool canInstallUpdates)
{
    PopoverContentInputs inputs;
    const std::optional<DashboardSnapshot>& snapshot = model.snapshot();
    inputs.snapshot = snapshot;
    inputs.watchedOrder = model.watchedProjectOrder();
    if (snapshot) {
        for (const ProjectDashboard& project : snapshot->projects) {
            if (auto key = model.preferredMetricKey(project.id())) {
                inputs.preferredMetricKeys.insert(project.id(), *key);
            }
        }
    }
    if (const LiveStore* store = model.liveStore()) {
        inputs.live = PopoverContentInputs::Live::of(*store);
    }
    inputs.isConfigured = model.isConfigured();
    inputs.askNimbraShortcutEnabled = model.preferences().askNimbraShortcutEnabled;
    inputs.askNimbraShortcutAvailable = model.askNimbraShortcutAvailable();
    inputs.askNimbraShortcutKeys = model.askNimbraShortcutKeys();
    inputs.update = popoverUpdate(model, canInstallUpdates);
    // Days are taken in the zone the popover's views word times in, so both sides agree on "today".
    return PopoverContent::assemble(inputs, at, PopoverStyle::timeZone(), QLocale::system());
}

std::optional<PopoverUpdate> PopoverWindowSource::popoverUpdate(const AppModel& model, bool canInstallUpdates)
{
    const std::optional<ReleaseManifest>& available = model.availableUpdate();
    if (!available) {
        return std::nullopt;
    }
    return PopoverUpdate{available->version, canInstallUpdates, model.updateStatus().is<UpdateStatus::Installing>()};
}

PopoverActions PopoverWindowSource::popoverActions(AppModel& model, Features features)
{
    const QPointer<AppModel> self(&model);
    PopoverActions actions;
    actions.openBoard = [self](const std::optional<QString>& projectID) {
        if (self) {
            self->openDashboard(projectID);
        }
    };
    actions.askNimbra = [self, show = std::move(features.showAskNimbra)] {
        if (self && show) {
            show();
        }
    };
    actions.installUpdate = [self, update = features.update] {
        if (self && update) {
            update->install();
        }
    };
    actions.act = [self](WorkAction action, WorkItem item) { return performWorkAction(self, action, std::move(item)); };
    return actions;
}

} // namespace pelorin
