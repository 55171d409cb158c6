#pragma once

#include "core/Clock.h"
#include "live/ActivityEvent.h"
#include "notifications/HeldActivityStore.h"
#include "notifications/NotificationResponseRouter.h"
#include "notifications/NotificationSettings.h"
#include "notifications/PlannedNotification.h"
#include "platform/NotificationCenter.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace pelorin {

class NotificationPermission;
class SettingsStore;

// The one place that posts notifications: new activity at once or, in quiet hours, held for a
// later summary or the morning digest; planned notifications as they come. Main thread only; no
// operation fails (a notification the desktop refuses is dropped, and logged once per new failure).
class ActivityNotifier final : public QObject
{
    Q_OBJECT

public:
    using CenterFactory = std::function<std::unique_ptr<NotificationCenter>()>;

    // `defaults` keeps the held activity and the digest stamp; the center is made by `makeCenter` (the desktop's when
    // empty) the first time it is needed.
    explicit ActivityNotifier(SettingsStore& defaults, const Clock& clock = Clock::system(),
                              CenterFactory makeCenter = {}, NotificationResponseRouter::OpenURL openURL = {},
                              QObject* parent = nullptr);
    ~ActivityNotifier() override;

    // Made on first use, with the categories registered and the user's answers routed.
    NotificationCenter& center();
    // Whether notifications can be shown, asked of the center: the app model's permission check.
    NotificationPermission& permission();
    const HeldActivityStore& held() const { return m_held; }
    // The user's answers to the notifications posted here; Approve and Mute project are announced by it.
    NotificationResponseRouter& responses() { return m_router; }

    // Posts, holds (quiet hours) or drops (notifications off) notifiable events.
    QCoro::Task<void> receive(QList<ActivityEvent> events, NotificationSettings settings);
    // After quiet hours with the digest off: posts what was held as one summary.
    QCoro::Task<void> tick(NotificationSettings settings);
    QCoro::Task<void> deliver(PlannedNotification plan, NotificationSettings settings);
    // The morning digest: always clears the held activity and stamps the day, posts when there is
    // something to say and notifications are on.
    QCoro::Task<void> deliverDigest(std::optional<QString> yesterday, int nimbraNotes, NotificationSettings settings);

private:
    static QCoro::Task<void> receiveIn(QPointer<ActivityNotifier> self, QList<ActivityEvent> events,
                                       NotificationSettings settings);
    static QCoro::Task<void> tickIn(QPointer<ActivityNotifier> self, NotificationSettings settings);
    static QCoro::Task<void> deliverIn(QPointer<ActivityNotifier> self, PlannedNotification plan,
                                       NotificationSettings settings);
    static QCoro::Task<void> deliverDigestIn(QPointer<ActivityNotifier> self, std::optional<QString> yesterday,
                                             int nimbraNotes, NotificationSettings settings);
    // Logs a failure to post unless it is the one logged last; a notification shown clears it.
    void notePosting(const NotificationCenter::Posting& posting);

    const Clock& m_clock;
    HeldActivityStore m_held;
    CenterFactory m_makeCenter;
    std::unique_ptr<NotificationCenter> m_center;
    NotificationResponseRouter m_router;
    std::unique_ptr<NotificationPermission> m_permission;
    // Why the last notification was not shown, as logged; empty after one was.
    QString m_loggedPostFailure;
};

} // namespace pelorin
