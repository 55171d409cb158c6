#pragma once

#include <QObject>
#include <QString>

namespace pelorin {

// In-process notices between parts of the app that do not hold each other: one object for the
// whole process, on the main thread. Post a notice by emitting its signal.
class AppNotices final : public QObject
{
    Q_OBJECT

public:
    static AppNotices& instance();

Q_SIGNALS:
    // Posted after the notification settings were changed and saved outside the app model (the
    // "Mute project" action of a notification).
    void pelorinNotificationPreferencesDidChange();
    // The user picked "Approve" on the notification of this work item.
    void pelorinApproveWork(const QString& workItemID);

private:
    AppNotices() = default;
};

} // namespace pelorin
