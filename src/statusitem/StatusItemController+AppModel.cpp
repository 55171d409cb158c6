#include "app/AppModel.h"
#include "app/MenuBarMode.h"
#include "live/ActivityAnnouncements.h"
#include "statusitem/StatusItemContent.h"
#include "statusitem/StatusItemController.h"
#include "statusitem/StatusItemInputs.h"
#include "statusitem/StatusItemPresenter.h"
#include "statusitem/StatusProjectFigure.h"

#include <QPointer>
#include <algorithm>

namespace pelorin {

namespace {

constexpr int statusMinuteColumns = 12;
constexpr qint64 minuteMillis = 60'000;

qint64 minuteOf(const QDateTime& now)
{
    const qint64 ms = now.toMSecsSinceEpoch();
    return ms / minuteMillis - (ms % minuteMillis < 0 ? 1 : 0);
}

} // namespace

// The live store's sums over every project (the visitors online, the minute bars), kept until the
// store announces new figures or minutes (it announces only real changes) or another store takes
// its place. Every publish of one project's dashboard asks for an evaluation; this keeps those
// evaluations from walking every project of the store again.
class StatusItemController::LiveSums final : public QObject
{
public:
    int onlineTotal(const LiveStore& store)
    {
        follow(store);
        if (!m_onlineTotal) {
            m_onlineTotal = store.onlineTotal();
        }
        return *m_onlineTotal;
    }

    QList<std::optional<double>> minuteColumns(const LiveStore& store, const QDateTime& now)
    {
        follow(store);
        const qint64 minute = minuteOf(now);
        if (m_columnsMinute != minute) {
            m_columns = store.minutes().columns(std::nullopt, now, statusMinuteColumns);
            m_columnsMinute = minute;
        }
        return m_columns;
    }

private:
    void follow(const LiveStore& store)
    {
        if (m_store == &store) {
            return;
        }
        QObject::disconnect(m_figuresChanged);
        QObject::disconnect(m_minutesChanged);
        m_store = &store;
        m_onlineTotal.reset();
        m_columnsMinute.reset();
        m_figuresChanged = connect(&store, &LiveStore::projectLiveChanged, this, [this] { m_onlineTotal.reset(); });
        m_minutesChanged = connect(&store, &LiveStore::minutesChanged, this, [this] { m_columnsMinute.reset(); });
    }

    QPointer<const LiveStore> m_store;
    QMetaObject::Connection m_figuresChanged;
    QMetaObject::Connection m_minutesChanged;
    std::optional<int> m_onlineTotal;
    std::optional<qint64> m_columnsMinute;
    QList<std::optional<double>> m_columns;
};

StatusItemContent StatusItemController::statusItemContent(const AppModel& model, QDateTime now)
{
    return statusItemContent(model, now, nullptr);
}

StatusItemController::ContentSource StatusItemController::modelContent(const AppModel& model)
{
    return [&model, sums = std::make_shared<LiveSums>()](const QDateTime& now) {
        return statusItemContent(model, now, sums.get());
    };
}

StatusItemContent StatusItemController::statusItemContent(const AppModel& model, const QDateTime& now, LiveSums* sums)
{
    StatusItemInputs inputs;
    inputs.mode = menuBarMode::fromRawValue(model.preferences().menuBarDisplay);
    inputs.configured = model.isConfigured();
    inputs.connectionFailed = model.connectionState() == AppModel::ConnectionState::failed;
    if (const LiveStore* store = model.liveStore()) {
        inputs.liveStale = store->liveStaleSince(now).has_value();
        inputs.liveConnected = store->link().is<LiveStore::Link::Live>();
        if (!store->projectLive().isEmpty() && !inputs.liveStale) {
            inputs.onlineTotal = sums ? sums->onlineTotal(*store) : store->onlineTotal();
        }
        inputs.minuteColumns =
            sums ? sums->minuteColumns(*store, now) : store->minutes().columns(std::nullopt, now, statusMinuteColumns);
        inputs.stoppedSourceCount = int(ActivityAnnouncements::stoppedSources(store->activity()).size());
        inputs.waitingWorkCount = int(store->work().size());
    }
    inputs.pulse = model.statusPulse();
    // The figures are made only where they are shown: the live mode's label never reads them.
    if (StatusItemPresenter::readsFigures(inputs)) {
        inputs.figures = statusFigures(model);
    }
    return StatusItemPresenter::content(inputs);
}

QList<StatusProjectFigure> StatusItemController::statusFigures(const AppModel& model)
{
    const std::optional<DashboardSnapshot>& snapshot = model.snapshot();
    if (!snapshot || snapshot->projects.isEmpty()) {
        return {};
    }
    const AppPreferences& preferences = model.preferences();
    // Only the first candidates count: the pinned projects on the dashboard in pinned order, else the
    // dashboard's projects in display order. They are looked up in the snapshot by id, so the cost
    // does not grow with the dashboard, unless the display order runs past the stored order.
    QList<const ProjectDashboard*> candidates;
    for (const QString& id : preferences.pinnedProjectIDs) {
        if (candidates.size() == StatusProjectFigure::candidateCount) {
            break;
        }
        if (const ProjectDashboard* dashboard = model.snapshotEntry(id)) {
            candidates.append(dashboard);
        }
    }
    if (candidates.isEmpty()) {
        // No pin is on the dashboard: the display order is the stored order, then the rest by id.
        QSet<QString> taken;
        for (const QString& id : preferences.projectOrder) {
            if (candidates.size() == StatusProjectFigure::candidateCount) {
                break;
            }
            const ProjectDashboard* dashboard = model.snapshotEntry(id);
            if (dashboard && !taken.contains(id)) {
                taken.insert(id);
                candidates.append(dashboard);
            }
        }
        if (candidates.size() < std::min(StatusProjectFigure::candidateCount, snapshot->projects.size())) {
            QSet<QString> ids;
            for (const ProjectDashboard& dashboard : snapshot->projects) {
                ids.insert(dashboard.id());
            }
            candidates.clear();
            for (const QString& id : model.liveProjectOrder(ids)) {
                if (candidates.size() == StatusProjectFigure::candidateCount) {
                    break;
                }
                candidates.append(model.snapshotEntry(id));
            }
        }
    }
    return StatusProjectFigure::figuresOf(candidates, preferences.preferredMetricKeys);
}

} // namespace pelorin
