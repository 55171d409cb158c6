#include "app/AppModel.h"
#include "client/PelorinAPIClient.h"
#include "core/Sleep.h"
#include "live/ActivityAnnouncements.h"
#include "platform/SettingsStore.h"

#include <QUrl>
#include <chrono>

namespace pelorin {

namespace {

const QString activityCursorPrefix = QStringLiteral("live.activityCursor.");
constexpr std::chrono::milliseconds pulseDuration{8'000};

} // namespace

QString AppModel::activityCursorKey(const QString& userID, const QString& baseURL)
{
    return activityCursorPrefix + userID + QLatin1Char('.') + QUrl(baseURL).host();
}

QCoro::Task<void> AppModel::syncLiveStore(QPointer<AppModel> self, std::shared_ptr<PelorinAPIClient> client,
                                          QSet<QString> includedProjectIDs, quint64 session, CancelToken token)
{
    const QList<QString> order = self->liveProjectOrder(includedProjectIDs);
    const APIClientConfiguration wanted{self->m_preferences.baseURL, self->m_token};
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
    if (!userID || !self || !self->isCurrent(session) || token.isCancelled()) {
        co_return;
    }

    std::unique_ptr<LiveStore> store = LiveStore::make(client, *userID, self->m_liveStoreEnvironment);
    QPointer<AppModel> weak = self;
    store->onNewActivity = [weak](const QList<ActivityEvent>& events) {
        if (weak) {
            weak->announce(events);
        }
        if (weak) {
            weak->notify(events);
        }
    };
    store->onNewWork = [weak](const QList<WorkItem>& items) {
        if (weak) {
            weak->notifyWork(items);
        }
    };
    store->onNewNotes = [weak](const QList<NimbraNote>& notes) {
        if (weak) {
            weak->notifyNotes(notes);
        }
    };
    const QString key = activityCursorKey(*userID, self->m_preferences.baseURL);
    store->resume(self->m_settings.text(key));
    // Holds the key and the store of settings only, not the model.
    SettingsStore* settings = &self->m_settings;
    store->onActivityCursor = [settings, key](const QString& cursor) { settings->setObject(key, cursor); };

    self->m_liveStore = std::move(store);
    // The store is bound to the client it was built with, so that is the configuration it serves.
    self->m_liveStoreConfiguration = client->configuration();
    // A link refused as signed out must reach the screens.
    self->m_liveStoreLinkObserver =
        connect(self->m_liveStore.get(), &LiveStore::linkChanged, self.data(), &AppModel::needsSignInChanged);
    Q_EMIT self->liveStoreChanged();
    Q_EMIT self->needsSignInChanged();
    self->m_liveStore->start(order);
}

void AppModel::stopLiveStore()
{
    m_pulseTask.cancel();
    m_pulseEvents.clear();
    setStatusPulse(std::nullopt);
    QObject::disconnect(m_liveStoreLinkObserver);
    if (m_liveStore) {
        m_liveStore->stop();
        // Deleted on a later turn: this may run inside one of the store's own signals.
        m_liveStore.release()->deleteLater();
    }
    m_liveStore.reset();
    m_liveStoreConfiguration.reset();
    Q_EMIT liveStoreChanged();
    Q_EMIT needsSignInChanged();
}

QMap<QString, QString> AppModel::dashboardGoalIDs() const
{
    QMap<QString, QString> goals;
    if (!m_snapshot) {
        return goals;
    }
    for (const ProjectDashboard& project : m_snapshot->projects) {
        if (!project.portfolio || !project.portfolio->primaryConversion) {
            continue;
        }
        const PortfolioPrimaryConversion& conversion = *project.portfolio->primaryConversion;
        if (conversion.status == QLatin1String("not_selected") || conversion.metricKey.value_or(QString()).isEmpty() ||
            conversion.goalID.value_or(QString()).isEmpty()) {
            continue;
        }
        // The first entry of a repeated id wins.
        if (!goals.contains(project.id())) {
            goals.insert(project.id(), *conversion.goalID);
        }
    }
    return goals;
}

void AppModel::announce(const QList<ActivityEvent>& events)
{
    QSet<QString> dashboardIDs;
    if (m_snapshot) {
        for (const ProjectDashboard& project : m_snapshot->projects) {
            dashboardIDs.insert(project.id());
        }
    }
    QList<ActivityEvent> announced;
    for (const ActivityEvent& event : ActivityAnnouncements::announced(events, dashboardGoalIDs())) {
        if (dashboardIDs.contains(event.projectID)) {
            announced.append(event);
        }
    }
    if (announced.isEmpty()) {
        return;
    }
    m_pulseEvents.append(announced);
    setStatusPulse(ActivityAnnouncements::pulseText(m_pulseEvents));
    const TaskSlot::Ticket ticket = m_pulseTask.begin();
    clearPulseLater(this, ticket.id, ticket.token);
}

QCoro::Task<void> AppModel::clearPulseLater(QPointer<AppModel> self, quint64 id, CancelToken token)
{
    try {
        auto sleep = sleepFor(self->m_timers, pulseDuration, token);
        co_await sleep;
    } catch (...) {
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
