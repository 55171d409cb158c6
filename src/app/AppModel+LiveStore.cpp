/*
 * Keeps a live store bound to the current user and turns what it reports into signals, a saved
 * cursor and a short-lived status pulse. syncLiveStore either hands a new project order to the
 * running store or replaces the store, and both ways of installing one begin with stopLiveStore,
 * so the link observer, the pulse and the remembered configuration are cleared together. A stopped
 * store passes to retire, which deletes it once its reads have ended.
 */
#include "app/ActivityCursorKey.h"
#include "app/AppModel.h"
#include "app/DashboardGoalIDs.h"
#include "app/LogCategories.h"
#include "client/PelorinAPIClient.h"
#include "core/Sleep.h"
#include "live/ActivityAnnouncements.h"
#include "platform/DetachedTask.h"
#include "platform/SettingsStore.h"

#include <chrono>

namespace pelorin {

namespace {

constexpr std::chrono::milliseconds pulseDuration{8'000};

} // namespace

QCoro::Task<void> AppModel::syncLiveStore(QPointer<AppModel> self, std::shared_ptr<PelorinAPIClient> client,
                                          QSet<QString> includedProjectIDs, quint64 session, CancelToken token)
{
    // The model is used unchecked until the first co_await, so callers must pass a live one.
    const QList<QString> order = self->liveProjectOrder(includedProjectIDs);
    const APIClientConfiguration wanted{self->m_preferences.baseURL, self->m_sessionController.token()};
    // With the same address and token the running store is kept and only given the new order,
    // without another read of the user.
    if (self->m_liveStore && self->m_liveStoreConfiguration == wanted) {
        self->m_liveStore->setProjects(order);
        co_return;
    }
    self->stopLiveStore();

    std::optional<QString> userID;
    try {
        auto read = client->currentUser(token);
        const PelorinUserIdentity user = co_await read;
        userID = user.id;
    } catch (...) {
        // No live store until the next refresh, and no message.
    }
    // The model may have gone during the read, so self is tested before anything reached through
    // it. A failed read shows up here as an empty userID.
    if (!userID || !self || !self->m_ledger.isCurrent(session) || token.isCancelled()) {
        co_return;
    }

    std::unique_ptr<LiveStore> store = LiveStore::make(client, *userID, self->m_liveStoreEnvironment);
    QPointer<AppModel> weak = self;
    store->onNewActivity = [weak](const QList<ActivityEvent>& events) {
        if (weak) {
            // Announcing runs other code that may end the model, which is why weak is tested again
            // before the signal.
            weak->announce(events);
        }
        if (weak) {
            Q_EMIT weak->newActivity(events);
        }
    };
    store->onNewWork = [weak](const QList<WorkItem>& items) {
        if (weak) {
            Q_EMIT weak->newWork(items);
        }
    };
    store->onNewNotes = [weak](const QList<NimbraNote>& notes) {
        if (weak) {
            Q_EMIT weak->newNotes(notes);
        }
    };
    // The key depends on both user and address, so a cursor saved for one pair is not resumed for
    // another.
    const QString key = activityCursorKey(*userID, self->m_preferences.baseURL);
    store->resume(self->m_settings.text(key));
    // Holds the key and the store of settings only, not the model.
    SettingsStore* settings = &self->m_settings;
    // The pointer is raw, so the settings must outlive the store, also after it has been retired.
    store->onActivityCursor = [settings, key](const QString& cursor) { settings->setObject(key, cursor); };

    self->m_liveStore = std::move(store);
    // The store is bound to the client it was built with, so that is the configuration it serves.
    self->m_liveStoreConfiguration = client->configuration();
    // A link refused as signed out must reach the screens.
    self->m_liveStoreLinkObserver =
        connect(self->m_liveStore.get(), &LiveStore::linkChanged, self.data(), &AppModel::needsSignInChanged);
    // Listeners are told only after the store, its configuration and the observer are in place,
    // and before the store starts.
    Q_EMIT self->liveStoreChanged();
    Q_EMIT self->needsSignInChanged();
    self->m_liveStore->start(order);
}

void AppModel::stopLiveStore()
{
    m_pulseTask.cancel();
    m_pulseEvents.clear();
    setStatusPulse(std::nullopt);
    // Disconnected before stop(), so a link change caused by stopping is not passed on; the signal
    // below covers it.
    QObject::disconnect(m_liveStoreLinkObserver);
    if (m_liveStore) {
        m_liveStore->stop();
        retire(std::move(m_liveStore));
    }
    m_liveStoreConfiguration.reset();
    Q_EMIT liveStoreChanged();
    Q_EMIT needsSignInChanged();
}

// No configuration is remembered for this store, so the next syncLiveStore finds no match and
// replaces it. A null store just leaves the model without one.
void AppModel::showPreviewLiveStore(std::unique_ptr<LiveStore> store)
{
    stopLiveStore();
    m_liveStore = std::move(store);
    if (m_liveStore) {
        m_liveStoreLinkObserver =
            connect(m_liveStore.get(), &LiveStore::linkChanged, this, &AppModel::needsSignInChanged);
    }
    Q_EMIT liveStoreChanged();
    Q_EMIT needsSignInChanged();
}

void AppModel::retire(std::unique_ptr<LiveStore> store)
{
    // A stopped store lets its running reads finish; it goes once they have, on a later turn (this
    // may run inside one of its own signals). Tearing it and its client down under a transfer
    // would leave that transfer without an end.
    LiveStore* retired = store.release();
    retired->setParent(this);
    if (retired->runningReads().isEmpty()) {
        retired->deleteLater();
        return;
    }
    connect(retired, &LiveStore::lastReadChanged, retired, [retired] {
        if (retired->runningReads().isEmpty()) {
            retired->deleteLater();
        }
    });
}

void AppModel::announce(const QList<ActivityEvent>& events)
{
    // Without a snapshot this set stays empty and no event is announced.
    QSet<QString> dashboardIDs;
    if (snapshot()) {
        for (const ProjectDashboard& project : snapshot()->projects) {
            dashboardIDs.insert(project.id());
        }
    }
    QList<ActivityEvent> announced;
    for (const ActivityEvent& event : ActivityAnnouncements::announced(events, dashboardGoalIDs(snapshot()))) {
        if (dashboardIDs.contains(event.projectID)) {
            announced.append(event);
        }
    }
    if (announced.isEmpty()) {
        return;
    }
    // Events add up until the pulse is cleared: two events and then one more while the pulse shows
    // give a text made from all three.
    m_pulseEvents.append(announced);
    setStatusPulse(ActivityAnnouncements::pulseText(m_pulseEvents));
    const TaskSlot::Ticket ticket = m_pulseTask.begin();
    runDetached(clearPulseLater(this, ticket.id, ticket.token), lcApp(), QStringLiteral("the status pulse's end"));
}

QCoro::Task<void> AppModel::clearPulseLater(QPointer<AppModel> self, quint64 id, CancelToken token)
{
    try {
        auto sleep = sleepFor(self->m_timers, pulseDuration, token);
        co_await sleep;
    } catch (...) {
        // A cancelled wait leaves the pulse to whoever cancelled it.
        co_return;
    }
    if (!self || token.isCancelled()) {
        co_return;
    }
    self->m_pulseTask.finish(id);
    self->m_pulseEvents.clear();
    self->setStatusPulse(std::nullopt);
}

} // namespace pelorin
