/*
 * Turns activity into desktop notifications, or stores it during quiet hours for a later summary
 * or digest. The public operations hand over to static coroutines that hold a guarded pointer, so
 * the notifier may be destroyed while one is suspended. The receiving path fills the held store;
 * the tick and the digest read and empty it. What is to be posted ends in deliverIn, which builds
 * the request and passes it to a center created on first need.
 */
#include "notifications/ActivityNotifier.h"

#include "notifications/LogCategories.h"
#include "notifications/NotificationPlan.h"
#include "platform/NotificationPermission.h"
#include "platform/NotificationRequest.h"

namespace pelorin {

namespace {
// Answers the permission question through the notifier's own center, so asking and posting use the
// same one.
class CenterPermission final : public NotificationPermission
{
public:
    explicit CenterPermission(ActivityNotifier& notifier) : m_notifier(&notifier) {}

    QCoro::Task<bool> request() override
    {
        // Copied into the coroutine because the notifier owns this object: both may be gone by the
        // time the answer comes. After the await only local values are used.
        QPointer<ActivityNotifier> notifier = m_notifier;
        if (!notifier) {
            // Without a notifier there is nothing to ask, which counts as not granted.
            co_return false;
        }
        QCoro::Task<bool> asking = notifier->center().requestAuthorization();
        const bool granted = co_await asking;
        co_return granted;
    }

private:
    QPointer<ActivityNotifier> m_notifier;
};
} // namespace

ActivityNotifier::ActivityNotifier(SettingsStore& defaults, const Clock& clock, CenterFactory makeCenter,
                                   NotificationResponseRouter::OpenURL openURL, QObject* parent)
    : QObject(parent), m_clock(clock), m_held(defaults), m_makeCenter(std::move(makeCenter)),
      m_router(std::move(openURL))
{}

ActivityNotifier::~ActivityNotifier() = default;

NotificationPermission& ActivityNotifier::permission()
{
    // Making this object does not create the center; that waits until request() runs or something
    // is posted.
    if (!m_permission) {
        m_permission = std::make_unique<CenterPermission>(*this);
    }
    return *m_permission;
}

NotificationCenter& ActivityNotifier::center()
{
    if (!m_center) {
        // The categories are set and the responses connected before the center is first returned,
        // so both are in place ahead of any request made through it.
        m_center = m_makeCenter ? m_makeCenter() : NotificationCenter::createSystem(m_clock);
        m_center->setCategories(NotificationResponseRouter::categories());
        connect(m_center.get(), &NotificationCenter::didReceiveResponse, &m_router, &NotificationResponseRouter::route);
    }
    return *m_center;
}

QCoro::Task<void> ActivityNotifier::receive(QList<ActivityEvent> events, NotificationSettings settings)
{
    // A member coroutine would keep a bare `this` across its suspensions. The static one receives
    // a QPointer instead, which turns null when the notifier is destroyed; the other operations do
    // the same.
    return receiveIn(this, std::move(events), std::move(settings));
}

QCoro::Task<void> ActivityNotifier::tick(NotificationSettings settings)
{
    return tickIn(this, std::move(settings));
}

QCoro::Task<void> ActivityNotifier::deliver(PlannedNotification plan, NotificationSettings settings)
{
    return deliverIn(this, std::move(plan), std::move(settings));
}

QCoro::Task<void> ActivityNotifier::deliverDigest(std::optional<QString> yesterday, int nimbraNotes,
                                                  NotificationSettings settings)
{
    return deliverDigestIn(this, std::move(yesterday), nimbraNotes, std::move(settings));
}

QCoro::Task<void> ActivityNotifier::receiveIn(QPointer<ActivityNotifier> self, QList<ActivityEvent> events,
                                              NotificationSettings settings)
{
    // With notifications off the events are dropped here, before the quiet-hours branch, so they
    // are not held for later either.
    if (!self || !settings.enabled || events.isEmpty()) {
        co_return;
    }
    if (settings.quietNow) {
        QList<HeldActivity> items;
        items.reserve(events.size());
        for (const ActivityEvent& event : events) {
            items.append(HeldActivity::from(event));
        }
        // The whole batch is added in one call, and nothing is posted until tick() or
        // deliverDigest() picks it up.
        self->m_held.add(items);
        co_return;
    }
    const QList<PlannedNotification> plans = NotificationPlan::make(events, settings.projectNames);
    for (const PlannedNotification& plan : plans) {
        // Plans are delivered one after another, and the notifier may go away during any of those
        // waits, so it is checked before each one.
        if (!self) {
            co_return;
        }
        QCoro::Task<void> delivering = deliverIn(self, plan, settings);
        co_await delivering;
    }
}

QCoro::Task<void> ActivityNotifier::tickIn(QPointer<ActivityNotifier> self, NotificationSettings settings)
{
    // While quiet hours last, or when the digest is on, the held activity stays in the store; in
    // the second case deliverDigest() reports it.
    if (!self || !settings.enabled || settings.quietNow || settings.digestEnabled) {
        co_return;
    }
    const QList<HeldActivity> items = self->m_held.load();
    if (items.isEmpty()) {
        co_return;
    }
    // Cleared before posting: a summary is never posted twice.
    self->m_held.clear();
    PlannedNotification summary =
        NotificationPlan::summary(items, settings.projectNames, QStringLiteral("During quiet hours"));
    QCoro::Task<void> delivering = deliverIn(self, std::move(summary), settings);
    co_await delivering;
}

QCoro::Task<void> ActivityNotifier::deliverIn(QPointer<ActivityNotifier> self, PlannedNotification plan,
                                              NotificationSettings settings)
{
    // The settings serve only for the board link from here on. Whether notifications are enabled
    // is checked by receiveIn, tickIn and deliverDigestIn; a plan passed to deliver() is posted
    // without that check.
    if (!self) {
        co_return;
    }
    NotificationRequest request;
    request.identifier = plan.identifier;
    request.title = plan.title;
    request.body = plan.body;
    request.category = plan.category;
    // Groups notifications by project: project "p1" gives "pelorin.project.p1", and a plan without
    // a project joins the portfolio thread.
    request.threadIdentifier =
        plan.projectID ? QStringLiteral("pelorin.project.") + *plan.projectID : QStringLiteral("pelorin.portfolio");
    if (plan.projectID) {
        request.userInfo.insert(QStringLiteral("project_id"), *plan.projectID);
    }
    if (plan.workItemID) {
        request.userInfo.insert(QStringLiteral("work_item_id"), *plan.workItemID);
    }
    // The link function may be unset, and it may give no link for this project; in both cases the
    // request goes out without a "url" entry.
    if (settings.boardLink) {
        if (const std::optional<QUrl> link = settings.boardLink(plan.projectID)) {
            request.userInfo.insert(QStringLiteral("url"), link->toString(QUrl::FullyEncoded));
        }
    }
    // A refused notification is dropped: nothing is retried or shown.
    QCoro::Task<NotificationCenter::Posting> adding = self->center().add(std::move(request));
    const NotificationCenter::Posting posting = co_await adding;
    // The notifier may have been destroyed during the await, and recording the outcome touches its
    // members.
    if (self) {
        self->notePosting(posting);
    }
}

void ActivityNotifier::notePosting(const NotificationCenter::Posting& posting)
{
    // Once per failure, not once per notification while the service keeps refusing.
    if (!posting.shown() && posting.failure != m_loggedPostFailure) {
        qCWarning(lcNotifications, "a notification was not shown: %s, service %s", qUtf8Printable(posting.failure),
                  qUtf8Printable(center().serviceName()));
    }
    // Stored after every outcome, not just when logged. For the sequence failure A, A, shown, A,
    // the first and the last are logged, because the success in between resets the text.
    m_loggedPostFailure = posting.failure;
}

QCoro::Task<void> ActivityNotifier::deliverDigestIn(QPointer<ActivityNotifier> self, std::optional<QString> yesterday,
                                                    int nimbraNotes, NotificationSettings settings)
{
    if (!self) {
        co_return;
    }
    // Read into a local list first, since the store is emptied further down.
    const QList<HeldActivity> items = self->m_held.load();
    QStringList lines;
    if (yesterday) {
        lines << *yesterday;
    }
    if (!items.isEmpty()) {
        lines << QStringLiteral("Overnight: ") + NotificationPlan::countsLine(items);
    }
    // Zero or less adds no line; 1 gives "1 Nimbra note on the board" and 3 gives "3 Nimbra notes
    // on the board".
    if (nimbraNotes >= 1) {
        lines << QString::number(nimbraNotes) + QStringLiteral(" Nimbra note") +
                     (nimbraNotes == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" on the board");
    }
    // Taken once, so the stored stamp and the digest's identifier come from the same moment.
    const QDateTime now = self->m_clock.now();
    // Clearing and stamping come before the early return, so a digest that is not posted still
    // counts as delivered and its activity does not carry over to the next one.
    self->m_held.clear();
    self->m_held.setDigestDeliveredAt(now);
    if (!settings.enabled || lines.isEmpty()) {
        co_return;
    }
    // The identifier uses whole seconds: 1700000000500 ms becomes "pelorin.digest.1700000000".
    // Neither a project nor a work item is set, so the digest goes to the portfolio thread and
    // carries no ids.
    PlannedNotification digest{QStringLiteral("pelorin.digest.") + QString::number(now.toMSecsSinceEpoch() / 1000),
                               std::nullopt,
                               QStringLiteral("Yesterday"),
                               lines.join(QLatin1Char('\n')),
                               PlannedNotification::activityCategory,
                               std::nullopt};
    QCoro::Task<void> delivering = deliverIn(self, std::move(digest), settings);
    co_await delivering;
}

} // namespace pelorin
