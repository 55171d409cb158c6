/*
 * Copies the model's preferences, connection state, live store readings and project figures into
 * one StatusItemInputs and lets the presenter turn it into content. Nothing is cached here, so
 * each call reads the store and the snapshot again. Without a live store, the inputs drawn from it
 * keep their initial values.
 */
#include "app/AppModel.h"
#include "app/MenuBarMode.h"
#include "live/ActivityAnnouncements.h"
#include "statusitem/StatusItemContent.h"
#include "statusitem/StatusItemInputs.h"
#include "statusitem/StatusItemPresenter.h"
#include "statusitem/StatusProjectFigure.h"

namespace pelorin {

namespace {

constexpr int statusMinuteColumns = 12;

} // namespace

StatusItemContent AppModel::statusItemContent(QDateTime now) const
{
    StatusItemInputs inputs;
    inputs.mode = menuBarMode::fromRawValue(m_preferences.menuBarDisplay);
    inputs.configured = isConfigured();
    inputs.connectionFailed = m_connectionState == ConnectionState::failed;
    if (const LiveStore* store = liveStore()) {
        inputs.liveStale = store->liveStaleSince(now).has_value();
        inputs.liveConnected = store->link().is<LiveStore::Link::Live>();
        // An empty or stale store leaves the total at its initial value, so an old count is not
        // passed on as current.
        if (!store->projectLive().isEmpty() && !inputs.liveStale) {
            inputs.onlineTotal = store->onlineTotal();
        }
        inputs.minuteColumns = store->minutes().columns(std::nullopt, now, statusMinuteColumns);
        inputs.stoppedSourceCount = int(ActivityAnnouncements::stoppedSources(store->activity()).size());
        inputs.waitingWorkCount = int(store->work().size());
    }
    inputs.figures = statusFigures();
    inputs.pulse = m_statusPulse;
    return StatusItemPresenter::content(inputs);
}

QList<StatusProjectFigure> AppModel::statusFigures() const
{
    if (!m_snapshot || m_snapshot->projects.isEmpty()) {
        return {};
    }
    // The set only says which projects are on the dashboard; their order comes from
    // liveProjectOrder().
    QSet<QString> ids;
    for (const ProjectDashboard& dashboard : m_snapshot->projects) {
        ids.insert(dashboard.id());
    }
    return StatusProjectFigure::figures(*m_snapshot, m_preferences.pinnedProjectIDs, liveProjectOrder(ids),
                                        m_preferences.preferredMetricKeys);
}

} // namespace pelorin
