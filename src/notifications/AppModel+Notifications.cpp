/*
 * Turns changes in the model into notifications and runs a repeating tick. A tick copies the
 * settings of the moment, lets the notifier work on held activity, watches for an outage, checks
 * for an update when due and, last, posts the morning digest when due. New events, work and notes
 * are filtered by NotificationPlan and handed to the shared notifier in coroutines that nothing
 * waits for. setUpNotifier has to run before a tick or a notify call, since these dereference
 * m_notifier and m_outageWatch unchecked. The model may be gone after a suspension, so coroutines
 * that need it again recheck a QPointer first.
 */
#include "app/AppModel.h"
#include "app/AppNotices.h"
#include "client/PelorinAPIClient.h"
#include "client/PelorinURLBuilder.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/Sleep.h"
#include "core/TimerSource.h"
#include "live/ActivityKind.h"
#include "live/WorkAction.h"
#include "notifications/ActivityNotifier.h"
#include "notifications/DigestPlan.h"
#include "notifications/NotificationPlan.h"
#include "notifications/NotificationSchedule.h"
#include "notifications/NotificationSettings.h"
#include "notifications/OutageWatch.h"
#include "platform/SettingsStore.h"
#include "platform/URLOpener.h"

#include <chrono>

// The notification wiring of the app model: the ticker (held activity after quiet hours, the
// outage watch, the update check, the morning digest), new activity, work and notes, and the
// Approve action of a work notification.

namespace pelorin {

namespace {

// Counted from the end of a tick: one that takes 5 seconds is followed by the next 65 seconds
// after it began.
constexpr std::chrono::seconds tickInterval{60};
constexpr int digestLineLimit = 3;
// Goes into the same read as digestTrendPoints, a 30d range with 30 points, though the digest
// prints just the latest point.
const QString digestRange = QStringLiteral("30d");
constexpr int digestTrendPoints = 30;

// The settings of the moment. The board link holds the model weakly and reads the base URL when
// it is called.
NotificationSettings settingsFor(AppModel& model, const QDateTime& now)
{
    const AppPreferences& preferences = model.preferences();
    // Everything but the board link is copied, so the result stays as it was at `now` even if the
    // preferences change while a delivery is suspended. Without a snapshot projectNames stays
    // empty.
    NotificationSettings settings;
    settings.enabled = preferences.notificationsEnabled;
    settings.quietNow = NotificationSettings::quietAt(preferences.quietHoursEnabled, preferences.quietHoursStart,
                                                      preferences.quietHoursEnd, now);
    settings.digestEnabled = preferences.digestEnabled;
    if (const std::optional<DashboardSnapshot>& snapshot = model.snapshot()) {
        // A project listed twice: its first entry names it.
        for (const ProjectDashboard& project : snapshot->projects) {
            if (!settings.projectNames.contains(project.id())) {
                settings.projectNames.insert(project.id(), project.project.name);
            }
        }
    }
    settings.boardLink =
        [weak = QPointer<AppModel>(&model)](const std::optional<QString>& projectID) -> std::optional<QUrl> {
        if (!weak) {
            return std::nullopt;
        }
        // An Error from building the URL becomes a missing link, so whoever calls the board link
        // need not catch it.
        try {
            return PelorinURLBuilder(weak->preferences().baseURL).dashboardURL(projectID);
        } catch (const Error&) {
            return std::nullopt;
        }
    };
    return settings;
}

// Read afresh at every decision: "Mute project" writes the stored settings directly.
QSet<QString> storedMutedProjects(const AppModel& model)
{
    return AppPreferences::load(model.settingsStore()).mutedNotificationProjectIDs;
}

// Ticks first and sleeps afterwards, so a start acts at once. The tick can suspend, hence the
// second check of model and token before the timers are touched. A cancel during the sleep arrives
// as Cancelled and ends the loop quietly.
QCoro::Task<void> runTicker(QPointer<AppModel> model, CancelToken token)
{
    while (!token.isCancelled()) {
        if (!model) {
            co_return;
        }
        QCoro::Task<void> tick = model->notificationTick(model->clock().now());
        co_await tick;
        if (!model || token.isCancelled()) {
            co_return;
        }
        try {
            QCoro::Task<void> sleep = sleepFor(model->timers(), tickInterval, token);
            co_await sleep;
        } catch (const Cancelled&) {
            co_return;
        }
    }
}

// Delivers one plan after another, each starting when the one before has finished, which keeps
// their order. The parameters are by value because the coroutine can outlive its caller's locals,
// and the shared pointer keeps the notifier alive if the model goes away meanwhile.
QCoro::Task<void> deliverAll(std::shared_ptr<ActivityNotifier> notifier, QList<PlannedNotification> plans,
                             NotificationSettings settings)
{
    for (PlannedNotification& plan : plans) {
        QCoro::Task<void> delivering = notifier->deliver(std::move(plan), settings);
        co_await delivering;
    }
}

// Wraps the notifier's own receive so that this frame shares ownership until it finishes; a bare
// call from notify would leave the notifier's lifetime to the model.
QCoro::Task<void> receive(std::shared_ptr<ActivityNotifier> notifier, QList<ActivityEvent> events,
                          NotificationSettings settings)
{
    QCoro::Task<void> receiving = notifier->receive(std::move(events), std::move(settings));
    co_await receiving;
}

} // namespace

// Creates what is missing and leaves existing objects alone, so a repeated call keeps the current
// notifier and the outage being watched.
void AppModel::setUpNotifier()
{
    if (!m_notifier) {
        // The callback takes the opener rather than the model: running coroutines share the
        // notifier and can outlive the model, so the opener has to outlive the notifier.
        URLOpener* opener = &m_urlOpener;
        m_notifier = std::make_shared<ActivityNotifier>(m_settings, m_clock, ActivityNotifier::CenterFactory{},
                                                        [opener](const QUrl& url) { opener->open(url); });
    }
    if (!m_outageWatch) {
        m_outageWatch = std::make_shared<OutageWatch>();
    }
}

// A QCoro task runs at once up to its first suspension and goes on after its handle is dropped.
// The first tick therefore begins within this call, and discarding the result does not end the
// loop.
void AppModel::startNotificationTicker()
{
    const TaskSlot::Ticket ticket = m_notificationTicker.begin();
    runTicker(this, ticket.token);
}

void AppModel::observeApproveWork()
{
    // The earlier connection goes first; a second call would otherwise run the approve twice for
    // one signal.
    QObject::disconnect(m_approveObserver);
    m_approveObserver = connect(&AppNotices::instance(), &AppNotices::pelorinApproveWork, this,
                                [this](const QString& workItemID) { approveFromNotification(workItemID); });
}

void AppModel::notify(const QList<ActivityEvent>& events)
{
    QSet<QString> watched;
    if (m_snapshot) {
        for (const ProjectDashboard& project : m_snapshot->projects) {
            watched.insert(project.id());
        }
    }
    // Quiet hours are not tested in this method, unlike for work and notes: the kept events go to
    // the notifier together with the settings, quietNow included.
    QList<ActivityEvent> kept = NotificationPlan::notifiable(
        events, dashboardGoalIDs(), m_preferences.disabledNotificationGroups, watched, storedMutedProjects(*this));
    if (kept.isEmpty()) {
        return;
    }
    receive(m_notifier, std::move(kept), settingsFor(*this, m_clock.now()));
}

void AppModel::notifyWork(const QList<WorkItem>& items)
{
    // The plans take their project names from these settings, so they are built before the
    // settings are moved into the delivery.
    NotificationSettings settings = settingsFor(*this, m_clock.now());
    QList<PlannedNotification> plans = NotificationPlan::work(items, m_preferences.disabledNotificationGroups,
                                                              storedMutedProjects(*this), settings.projectNames);
    // Work and notes are not held: in quiet hours or with notifications off they are dropped.
    if (!settings.enabled || settings.quietNow || plans.isEmpty()) {
        return;
    }
    deliverAll(m_notifier, std::move(plans), std::move(settings));
}

void AppModel::notifyNotes(const QList<NimbraNote>& notes)
{
    NotificationSettings settings = settingsFor(*this, m_clock.now());
    QList<PlannedNotification> plans = NotificationPlan::notes(notes, m_preferences.disabledNotificationGroups,
                                                               storedMutedProjects(*this), settings.projectNames);
    if (!settings.enabled || settings.quietNow || plans.isEmpty()) {
        return;
    }
    deliverAll(m_notifier, std::move(plans), std::move(settings));
}

// Looks the item up in the live store's current work and performs the approve. A missing store or
// an id that is not listed ends it silently, and so does success; a failure alone can lead to a
// notice.
QCoro::Task<void> AppModel::approveFromNotification(QString workItemID)
{
    QPointer<AppModel> self(this);
    QPointer<LiveStore> store = m_liveStore.get();
    if (!store) {
        co_return;
    }
    const QList<WorkItem>& work = store->work();
    const auto found =
        std::find_if(work.cbegin(), work.cend(), [&](const WorkItem& item) { return item.id == workItemID; });
    if (found == work.cend()) {
        co_return;
    }
    // Copied, since the list that `found` points into can change while the approve is suspended.
    const WorkItem item = *found;
    std::shared_ptr<ActivityNotifier> notifier = m_notifier;
    // C++ does not allow co_await in a catch handler, so the message is carried out of it and
    // delivered below.
    QString failure;
    try {
        QCoro::Task<void> approving = store->perform(WorkAction::approve, item);
        co_await approving;
        co_return;
    } catch (const Cancelled&) {
        // Signed out or the store was rebuilt: nothing failed that the user should hear of.
        co_return;
    } catch (const std::exception& error) {
        failure = pelorin::messageOf(error);
    }
    if (!self) {
        co_return;
    }
    // Read anew: quiet hours may have begun, or notifications been turned off, while the approve
    // ran.
    NotificationSettings settings = settingsFor(*self, self->m_clock.now());
    if (!settings.enabled || settings.quietNow) {
        co_return;
    }
    PlannedNotification notice{QStringLiteral("pelorin.work.failed.") + item.id,
                               item.projectID,
                               QStringLiteral("Not approved · ") + item.title,
                               failure,
                               PlannedNotification::activityCategory,
                               std::nullopt};
    QCoro::Task<void> delivering = notifier->deliver(std::move(notice), std::move(settings));
    co_await delivering;
}

QCoro::Task<void> AppModel::outageTick(QDateTime now, const NotificationSettings& given)
{
    // For a reference parameter the coroutine frame keeps just the reference; this copy holds the
    // settings through the suspension below whatever the caller does.
    const NotificationSettings settings = given;
    LiveStore* store = m_liveStore.get();
    // With notifications or the server group off, or no live store, a blank watch replaces the
    // contents. An outage in progress is forgotten and observing starts over once the conditions
    // are met again.
    if (!settings.enabled || store == nullptr ||
        m_preferences.disabledNotificationGroups.contains(
            ActivityKind::rawName(ActivityKind::NotificationGroup::server))) {
        *m_outageWatch = OutageWatch{};
        co_return;
    }
    QString host = QUrl(m_preferences.baseURL).host();
    if (host.isEmpty()) {
        host = QStringLiteral("Pelorin");
    }
    // Runs in quiet hours too, so the watch still sees the outage; the third argument tells it
    // whether a notice can be posted now.
    const std::optional<PlannedNotification> notice =
        m_outageWatch->observe(store->unreachableSince(), now, !settings.quietNow, host);
    if (notice && !settings.quietNow) {
        QCoro::Task<void> delivering = m_notifier->deliver(*notice, settings);
        co_await delivering;
    }
}

QCoro::Task<void> AppModel::notificationTick(QDateTime now)
{
    QPointer<AppModel> self(this);
    std::shared_ptr<ActivityNotifier> notifier = m_notifier;
    const NotificationSettings settings = settingsFor(*this, now);

    QCoro::Task<void> held = notifier->tick(settings);
    co_await held;
    if (!self) {
        co_return;
    }
    QCoro::Task<void> outage = self->outageTick(now, settings);
    co_await outage;
    if (!self) {
        co_return;
    }
    // Stands before the digest because the digest's early returns end the tick; placed after it,
    // the check would be skipped whenever no digest is due.
    if (NotificationSchedule::updateCheckDue(self->m_lastUpdateCheck, now)) {
        QCoro::Task<void> check = self->checkForUpdate(now);
        co_await check;
        if (!self) {
            co_return;
        }
    }

    const AppPreferences& preferences = self->m_preferences;
    if (!NotificationSchedule::digestDue(preferences.notificationsEnabled, preferences.digestEnabled, settings.quietNow,
                                         self->m_snapshot.has_value(), preferences.digestHour,
                                         notifier->held().digestDeliveredAt(), now)) {
        co_return;
    }
    // Shared across the read, as the model may switch clients meanwhile. While this one lives no
    // new client can have its address, which keeps the pointer comparison below meaningful.
    std::shared_ptr<PelorinAPIClient> client;
    try {
        client = self->configuredClient();
    } catch (const Error&) {
        co_return;
    }
    PortfolioSummary quote;
    try {
        // The read gets a fresh token, not the ticker's, so cancelling the ticker does not reach
        // it; the checks afterwards decide whether the answer still counts.
        QCoro::Task<PortfolioSummary> read = client->portfolio(digestRange, digestTrendPoints, CancelToken());
        quote = co_await read;
    } catch (const std::exception&) {
        // Retried at the next tick: nothing posted, nothing stamped, the held activity stays.
        co_return;
    }
    // The session may have ended during the read (signed out, another account or deployment).
    if (!self || !self->m_snapshot || !self->m_hasToken) {
        co_return;
    }
    try {
        if (self->configuredClient() != client) {
            co_return;
        }
    } catch (const Error&) {
        co_return;
    }
    const std::optional<QString> yesterday = DigestPlan::yesterdayLine(
        self->m_snapshot->projects, quote, self->watchedProjectOrder(),
        [weak = QPointer<AppModel>(self)](const QString& projectID) {
            return weak ? weak->preferredMetricKey(projectID) : std::nullopt;
        },
        digestLineLimit);
    int notes = 0;
    if (LiveStore* store = self->m_liveStore.get()) {
        const qint64 nowMilliseconds = now.toMSecsSinceEpoch();
        for (const NimbraNote& note : store->notes()) {
            // A missing expiry, or one of zero or less, counts as no expiry. With the tick at
            // 1000, notes expiring at none, 0 and 1001 are counted, and one expiring at exactly
            // 1000 is not.
            if (!note.expiresAt || *note.expiresAt <= 0 || *note.expiresAt > nowMilliseconds) {
                ++notes;
            }
        }
    }
    // Called even when there is no line for yesterday and the note count is 0.
    QCoro::Task<void> digest = notifier->deliverDigest(yesterday, notes, settings);
    co_await digest;
}

} // namespace pelorin
