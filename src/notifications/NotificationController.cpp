/*
 * Turns the app model's signals and the user's responses to notifications into work for the
 * notifier. The started signal begins a chain of ticks, each arming a timer for the next. A tick
 * takes the settings of the moment, passes them to the notifier for held activity, then runs the
 * outage watch and, when due, the morning digest. The model, notifier, clock and timers are held
 * by reference and have to outlive the controller. Coroutines that need the controller after a
 * suspension recheck a QPointer first, and runDetached takes those that nothing awaits, with a
 * label for each.
 */
#include "notifications/NotificationController.h"

#include "app/AppModel.h"
#include "app/DashboardGoalIDs.h"
#include "client/PelorinAPIClient.h"
#include "client/PelorinURLBuilder.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/TimerSource.h"
#include "live/ActivityKind.h"
#include "live/WorkAction.h"
#include "notifications/ActivityNotifier.h"
#include "notifications/DigestPlan.h"
#include "notifications/LogCategories.h"
#include "notifications/NotificationPlan.h"
#include "notifications/NotificationSchedule.h"
#include "platform/DetachedTask.h"

#include <chrono>

namespace pelorin {

namespace {

constexpr std::chrono::seconds tickInterval{60};
// Becomes yesterdayLine's limit, which counts projects that have a figure, not projects looked at.
constexpr int digestLineLimit = 3;
const QString digestRange = QStringLiteral("30d");
constexpr int digestTrendPoints = 30;

// The model is the muted set's one writer (the Mute action goes through it), so its record is
// what the store holds.
const QSet<QString>& mutedProjects(const AppModel& model)
{
    return model.preferences().mutedNotificationProjectIDs;
}

// The notifier is not owned here, so it is checked again before every plan: if it goes away during
// a delivery, the remaining plans are dropped.
QCoro::Task<void> deliverAll(ActivityNotifier* notifier, QList<PlannedNotification> plans,
                             NotificationSettings settings)
{
    QPointer<ActivityNotifier> alive(notifier);
    for (PlannedNotification& plan : plans) {
        if (!alive) {
            co_return;
        }
        QCoro::Task<void> delivering = alive->deliver(std::move(plan), settings);
        co_await delivering;
    }
}

} // namespace

// Each connection has this as its context object, so Qt removes them with the controller and a
// late signal does not reach a destroyed one.
NotificationController::NotificationController(AppModel& model, ActivityNotifier& notifier, Clock& clock,
                                               TimerSource& timers, QObject* parent)
    : QObject(parent), m_model(model), m_notifier(notifier), m_clock(clock), m_timers(timers)
{
    connect(&model, &AppModel::started, this, &NotificationController::startNotificationTicker);
    connect(&model, &AppModel::newActivity, this, &NotificationController::notify);
    connect(&model, &AppModel::newWork, this, &NotificationController::notifyWork);
    connect(&model, &AppModel::newNotes, this, &NotificationController::notifyNotes);
    NotificationResponseRouter& responses = notifier.responses();
    connect(&responses, &NotificationResponseRouter::approveWork, this, [this](const QString& workItemID) {
        runDetached(approveFromNotification(workItemID), lcNotifications(),
                    QStringLiteral("an Approve from a notification"));
    });
    connect(&responses, &NotificationResponseRouter::muteProject, this,
            [this](const QString& projectID) { m_model.setProjectNotificationsMuted(true, projectID); });
}

NotificationController::~NotificationController()
{
    // Dropping the timer is not enough: a tick may be suspended at this moment with no timer
    // armed. The cancelled token stops it from arming one when it resumes.
    m_nextTick.reset();
    m_ticker.cancel();
}

// --- the ticker ---------------------------------------------------------------------------------------

void NotificationController::startNotificationTicker()
{
    // A restart drops the pending wait and ticks at once under a new ticket, instead of letting
    // the previous chain's minute run out.
    m_nextTick.reset();
    const TaskSlot::Ticket ticket = m_ticker.begin();
    runDetached(runTicker(this, ticket.token), lcNotifications(), QStringLiteral("the notification ticker"));
}

QCoro::Task<void> NotificationController::runTicker(QPointer<NotificationController> self, CancelToken token)
{
    // self is used unchecked because both callers, the start and the timer callback, have a live
    // controller when they call.
    QCoro::Task<void> tick = self->notificationTick(self->m_clock.now());
    co_await tick;
    if (!self || token.isCancelled()) {
        co_return;
    }
    // The next tick a minute after this one ended; a timer, not a suspended sleep, holds the wait.
    self->m_nextTick = self->m_timers.start(tickInterval, [self, token] {
        // self covers a destroyed controller and the token a cancelled chain. Either one ends the
        // ticking for good, because no further timer is armed until the next start.
        if (self && !token.isCancelled()) {
            runDetached(runTicker(self, token), lcNotifications(), QStringLiteral("the notification ticker"));
        }
    });
}

NotificationSettings NotificationController::notificationSettings(const QDateTime& now) const
{
    const AppPreferences& preferences = m_model.preferences();
    // Values are copied as of `now`. The board link alone reads the model later, through a weak
    // pointer: it uses the base URL in force when it is called and gives no link once the model is
    // gone.
    NotificationSettings settings;
    settings.enabled = preferences.notificationsEnabled;
    settings.quietNow = NotificationSettings::quietAt(preferences.quietHoursEnabled, preferences.quietHoursStart,
                                                      preferences.quietHoursEnd, now);
    settings.digestEnabled = preferences.digestEnabled;
    if (const std::optional<DashboardSnapshot>& snapshot = m_model.snapshot()) {
        // A project listed twice: its first entry names it.
        for (const ProjectDashboard& project : snapshot->projects) {
            if (!settings.projectNames.contains(project.id())) {
                settings.projectNames.insert(project.id(), project.project.name);
            }
        }
    }
    settings.boardLink =
        [weak = QPointer<AppModel>(&m_model)](const std::optional<QString>& projectID) -> std::optional<QUrl> {
        if (!weak) {
            return std::nullopt;
        }
        try {
            return PelorinURLBuilder(weak->preferences().baseURL).dashboardURL(projectID);
        } catch (const Error&) {
            return std::nullopt;
        }
    };
    return settings;
}

QCoro::Task<void> NotificationController::notificationTick(QDateTime now)
{
    // Hands over to tickIn, whose frame holds a QPointer in place of a bare this and so can tell
    // after a suspension that the controller was destroyed.
    return tickIn(this, std::move(now));
}

QCoro::Task<void> NotificationController::tickIn(QPointer<NotificationController> self, QDateTime now)
{
    const NotificationSettings settings = self->notificationSettings(now);
    QCoro::Task<void> held = self->m_notifier.tick(settings);
    co_await held;
    if (!self) {
        co_return;
    }
    QCoro::Task<void> outage = self->outageTick(now, settings);
    co_await outage;
    if (!self) {
        co_return;
    }
    // These references are taken after self was checked and are not used beyond the next
    // suspension; later steps go through self again.
    AppModel& model = self->m_model;
    const AppPreferences& preferences = model.preferences();
    // quietNow and `now` date from the start of the tick, while the preferences and the time of
    // the last digest are read here, after the deliveries above.
    if (!NotificationSchedule::digestDue(preferences.notificationsEnabled, preferences.digestEnabled, settings.quietNow,
                                         model.snapshot().has_value(), preferences.digestHour,
                                         self->m_notifier.held().digestDeliveredAt(), now)) {
        co_return;
    }
    // Shared ownership keeps the client alive through the read and for the identity comparison
    // after it.
    std::shared_ptr<PelorinAPIClient> client;
    try {
        client = model.configuredClient();
    } catch (const Error&) {
        co_return;
    }
    PortfolioSummary quote;
    // Carries the error out of the handler, so that the logged text is compared and stored after
    // self has been checked.
    QString failure;
    try {
        QCoro::Task<PortfolioSummary> read = client->portfolio(digestRange, digestTrendPoints, CancelToken());
        // A cancelled read returns before the last logged failure is touched, so it neither writes
        // a warning nor clears the record.
        quote = co_await read;
    } catch (const Cancelled&) {
        co_return;
    } catch (const std::exception& error) {
        failure = loggedFailure(error, client->host());
    }
    if (!self) {
        co_return;
    }
    // Said once while the same failure lasts, not at every tick that retries it.
    if (!failure.isEmpty() && failure != self->m_loggedDigestFailure) {
        qCWarning(lcNotifications, "the morning digest's read failed: %s", qUtf8Printable(failure));
    }
    // A successful read stores an empty text, which makes the next failure worth a warning again:
    // timeout, timeout, success, timeout is logged twice, at the first and the last.
    self->m_loggedDigestFailure = failure;
    if (!failure.isEmpty()) {
        // Retried at the next tick: nothing posted, nothing stamped, the held activity stays.
        co_return;
    }
    // The session may have ended during the read (signed out, another account or deployment).
    if (!self->m_model.snapshot() || !self->m_model.hasToken()) {
        co_return;
    }
    try {
        // Compares pointers: another client object means the quote was read under an earlier
        // configuration, so it is thrown away.
        if (self->m_model.configuredClient() != client) {
            co_return;
        }
    } catch (const Error&) {
        co_return;
    }
    const AppModel& current = self->m_model;
    const std::optional<QString> yesterday = DigestPlan::yesterdayLine(
        current.snapshot()->projects, quote, current.watchedProjectOrder(),
        [weak = QPointer<const AppModel>(&current)](const QString& projectID) {
            return weak ? weak->preferredMetricKey(projectID) : std::nullopt;
        },
        digestLineLimit);
    int notes = 0;
    if (const LiveStore* store = current.liveStore()) {
        const qint64 nowMilliseconds = now.toMSecsSinceEpoch();
        for (const NimbraNote& note : store->notes()) {
            // Measured against the start of the tick, not the end of the read. An expiry equal to
            // that moment is already over, while none, zero or a negative one means the note
            // stays.
            if (!note.expiresAt || *note.expiresAt <= 0 || *note.expiresAt > nowMilliseconds) {
                ++notes;
            }
        }
    }
    // Uses the settings from the start of the tick. A missing line and a count of 0 are passed on
    // as they are rather than stopping the digest.
    QCoro::Task<void> digest = self->m_notifier.deliverDigest(yesterday, notes, settings);
    co_await digest;
}

QCoro::Task<void> NotificationController::outageTick(QDateTime now, const NotificationSettings& given)
{
    // The frame needs its own copy because `given` is merely a reference and the delivery below
    // may suspend.
    const NotificationSettings settings = given;
    const AppPreferences& preferences = m_model.preferences();
    const LiveStore* store = m_model.liveStore();
    if (!settings.enabled || store == nullptr ||
        preferences.disabledNotificationGroups.contains(
            ActivityKind::rawName(ActivityKind::NotificationGroup::server))) {
        // Forgets the outage seen so far, so one that lasts while the group is off is observed
        // afresh when it is on again.
        m_outageWatch = OutageWatch{};
        co_return;
    }
    // A base URL that is empty or has no host part yields an empty host, and the notice then
    // carries the fixed name.
    QString host = QUrl(preferences.baseURL).host();
    if (host.isEmpty()) {
        host = QStringLiteral("Pelorin");
    }
    // Observing goes on in quiet hours, with the third argument false; quietNow is tested once
    // more before anything is delivered. The store pointer is not used after this call, so the
    // suspension below cannot leave it dangling.
    const std::optional<PlannedNotification> notice =
        m_outageWatch.observe(store->unreachableSince(), now, !settings.quietNow, host);
    if (notice && !settings.quietNow) {
        QCoro::Task<void> delivering = m_notifier.deliver(*notice, settings);
        co_await delivering;
    }
}

// --- new activity, work and notes ---------------------------------------------------------------------

void NotificationController::notify(const QList<ActivityEvent>& events)
{
    const std::optional<DashboardSnapshot>& snapshot = m_model.snapshot();
    // The watched ids and the goal ids are drawn from the same snapshot, so the filter judges
    // events against one state of the dashboard. Without a snapshot this set is empty.
    QSet<QString> watched;
    if (snapshot) {
        for (const ProjectDashboard& project : snapshot->projects) {
            watched.insert(project.id());
        }
    }
    QList<ActivityEvent> kept =
        NotificationPlan::notifiable(events, dashboardGoalIDs(snapshot),
                                     m_model.preferences().disabledNotificationGroups, watched, mutedProjects(m_model));
    if (kept.isEmpty()) {
        return;
    }
    // There is no quiet-hours test before this: the notifier gets the events with the settings and
    // handles both together.
    runDetached(m_notifier.receive(std::move(kept), notificationSettings(m_clock.now())), lcNotifications(),
                QStringLiteral("the notifications of new activity"));
}

void NotificationController::notifyWork(const QList<WorkItem>& items)
{
    NotificationSettings settings = notificationSettings(m_clock.now());
    QList<PlannedNotification> plans = NotificationPlan::work(items, m_model.preferences().disabledNotificationGroups,
                                                              mutedProjects(m_model), settings.projectNames);
    // Work and notes are not held: in quiet hours or with notifications off they are dropped.
    if (!settings.enabled || settings.quietNow || plans.isEmpty()) {
        return;
    }
    // Plans and settings move into the coroutine's frame, since this method can return before the
    // deliveries finish.
    runDetached(deliverAll(&m_notifier, std::move(plans), std::move(settings)), lcNotifications(),
                QStringLiteral("the notifications of new work"));
}

void NotificationController::notifyNotes(const QList<NimbraNote>& notes)
{
    NotificationSettings settings = notificationSettings(m_clock.now());
    QList<PlannedNotification> plans = NotificationPlan::notes(notes, m_model.preferences().disabledNotificationGroups,
                                                               mutedProjects(m_model), settings.projectNames);
    if (!settings.enabled || settings.quietNow || plans.isEmpty()) {
        return;
    }
    runDetached(deliverAll(&m_notifier, std::move(plans), std::move(settings)), lcNotifications(),
                QStringLiteral("the notifications of new notes"));
}

// --- Approve ------------------------------------------------------------------------------------------

QCoro::Task<void> NotificationController::approveFromNotification(QString workItemID)
{
    // Passes a QPointer and the id by value, because the signal's argument may be gone by the time
    // the coroutine resumes.
    return approveIn(this, std::move(workItemID));
}

QCoro::Task<void> NotificationController::approveIn(QPointer<NotificationController> self, QString workItemID)
{
    // Watched weakly, as the model owns the choice of store and can replace it. Without a store,
    // or with an id that is not in its work, the approve ends without a notice.
    QPointer<LiveStore> store = self->m_model.liveStore();
    if (!store) {
        co_return;
    }
    const QList<WorkItem>& work = store->work();
    const auto found =
        std::find_if(work.cbegin(), work.cend(), [&](const WorkItem& item) { return item.id == workItemID; });
    if (found == work.cend()) {
        co_return;
    }
    // A copy, because the title, project and id are needed for the notice after the suspension,
    // when the list may have changed.
    const WorkItem item = *found;
    // Filled in the handler and used after it, since co_await is not permitted inside a catch
    // block.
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
    // Taken at the time of the failure, so a notice is dropped if quiet hours began while the
    // approve was running.
    NotificationSettings settings = self->notificationSettings(self->m_clock.now());
    if (!settings.enabled || settings.quietNow) {
        co_return;
    }
    // The id is a fixed prefix plus the item's id: item w7 gives pelorin.work.failed.w7, the same
    // again if that item fails a second time.
    PlannedNotification notice{QStringLiteral("pelorin.work.failed.") + item.id,
                               item.projectID,
                               QStringLiteral("Not approved · ") + item.title,
                               failure,
                               PlannedNotification::activityCategory,
                               std::nullopt};
    QCoro::Task<void> delivering = self->m_notifier.deliver(std::move(notice), std::move(settings));
    co_await delivering;
}

} // namespace pelorin
