#pragma once

#include "core/TaskSlot.h"
#include "live/ActivityEvent.h"
#include "live/NimbraNote.h"
#include "live/WorkItem.h"
#include "notifications/NotificationSettings.h"
#include "notifications/OutageWatch.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

namespace pelorin {

class ActivityNotifier;
class AppModel;
class Clock;
class Timer;
class TimerSource;

// The notifications feature's state and wiring: the ticker (held activity after quiet hours, the
// outage watch, the morning digest), the model's new activity, work and notes
// turned into notifications, and the answers to them (Approve, Mute project). Main thread only.
//
// It starts its ticker when the model starts; the model and the notifier outlive it.
class NotificationController final : public QObject
{
    Q_OBJECT

public:
    NotificationController(AppModel& model, ActivityNotifier& notifier, Clock& clock, TimerSource& timers,
                           QObject* parent = nullptr);
    ~NotificationController() override;

    ActivityNotifier& notifier() const { return m_notifier; }

    // (Re)starts the ticker: one tick now, then one a minute after each tick has ended.
    void startNotificationTicker();
    // One tick of the ticker, and its outage step.
    QCoro::Task<void> notificationTick(QDateTime now);
    QCoro::Task<void> outageTick(QDateTime now, const NotificationSettings& settings);
    // The settings of the moment. The board link holds the model weakly and reads the base URL
    // when it is called.
    NotificationSettings notificationSettings(const QDateTime& now) const;

    // New activity, work items and notes the model's live store reported.
    void notify(const QList<ActivityEvent>& events);
    void notifyWork(const QList<WorkItem>& items);
    void notifyNotes(const QList<NimbraNote>& notes);
    // Approves the live store's work item with this id (the notification's Approve action).
    QCoro::Task<void> approveFromNotification(QString workItemID);

private:
    // One tick of the ticker, then the wait for the next.
    static QCoro::Task<void> runTicker(QPointer<NotificationController> self, CancelToken token);
    static QCoro::Task<void> tickIn(QPointer<NotificationController> self, QDateTime now);
    static QCoro::Task<void> approveIn(QPointer<NotificationController> self, QString workItemID);

    AppModel& m_model;
    ActivityNotifier& m_notifier;
    Clock& m_clock;
    TimerSource& m_timers;
    // The record of a server outage; empty until the first outage tick.
    OutageWatch m_outageWatch;
    // The morning digest's read failure as last logged; empty after a read that worked.
    QString m_loggedDigestFailure;
    // The ticker: its cancellation, and the wait before its next tick. Between two ticks nothing is
    // suspended, so the ticker ends with the controller at once.
    TaskSlot m_ticker;
    std::unique_ptr<Timer> m_nextTick;
};

} // namespace pelorin
