#include "app/AppModel.h"

// The notification wiring of the app model. The notifications feature fills these in.

namespace pelorin {

void AppModel::setUpNotifier() {}

void AppModel::startNotificationTicker() {}

void AppModel::observeApproveWork() {}

void AppModel::notify(const QList<ActivityEvent>& events)
{
    Q_UNUSED(events);
}

void AppModel::notifyWork(const QList<WorkItem>& items)
{
    Q_UNUSED(items);
}

void AppModel::notifyNotes(const QList<NimbraNote>& notes)
{
    Q_UNUSED(notes);
}

QCoro::Task<void> AppModel::approveFromNotification(QString workItemID)
{
    Q_UNUSED(workItemID);
    co_return;
}

QCoro::Task<void> AppModel::notificationTick(QDateTime now)
{
    Q_UNUSED(now);
    co_return;
}

} // namespace pelorin
