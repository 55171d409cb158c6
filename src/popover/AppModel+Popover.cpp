#include "app/AppModel.h"
#include "core/Error.h"
#include "popover/PopoverActions.h"
#include "popover/PopoverContent.h"
#include "popover/PopoverContentInputs.h"
#include "popover/PopoverStyle.h"
#include "popover/PopoverUpdate.h"

#include <QLocale>
#include <QPointer>

// The popover's view of the app model: one value of content per minute, the update on offer, and the
// four actions. The content is assembled from value copies, so nothing here holds on to the model.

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

PopoverContent AppModel::popoverContent(QDateTime at) const
{
    PopoverContentInputs inputs;
    inputs.snapshot = m_snapshot;
    inputs.watchedOrder = watchedProjectOrder();
    if (m_snapshot) {
        for (const ProjectDashboard& project : m_snapshot->projects) {
            if (auto key = preferredMetricKey(project.id())) {
                inputs.preferredMetricKeys.insert(project.id(), *key);
            }
        }
    }
    if (const LiveStore* store = liveStore()) {
        inputs.live = PopoverContentInputs::Live::of(*store);
    }
    inputs.isConfigured = isConfigured();
    inputs.askNimbraShortcutEnabled = m_preferences.askNimbraShortcutEnabled;
    inputs.askNimbraShortcutAvailable = askNimbraShortcutAvailable();
    inputs.askNimbraShortcutKeys = askNimbraShortcutKeys();
    inputs.update = popoverUpdate();
    // Days are taken in the zone the popover's views word times in, so both sides agree on "today".
    return PopoverContent::assemble(inputs, at, PopoverStyle::timeZone(), QLocale::system());
}

std::optional<PopoverUpdate> AppModel::popoverUpdate() const
{
    if (!m_availableUpdate) {
        return std::nullopt;
    }
    return PopoverUpdate{m_availableUpdate->version, canInstallUpdates(),
                         m_updateStatus.is<UpdateStatus::Installing>()};
}

PopoverActions AppModel::popoverActions()
{
    const QPointer<AppModel> self(this);
    PopoverActions actions;
    actions.openBoard = [self](const std::optional<QString>& projectID) {
        if (self) {
            self->openDashboard(projectID);
        }
    };
    actions.askNimbra = [self] {
        if (self) {
            self->showAskNimbra();
        }
    };
    actions.installUpdate = [self] {
        if (self) {
            self->installUpdate();
        }
    };
    actions.act = [self](WorkAction action, WorkItem item) { return performWorkAction(self, action, std::move(item)); };
    return actions;
}

} // namespace pelorin
