#pragma once

#include "platform/NotificationCategory.h"
#include "platform/NotificationResponse.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <functional>

namespace pelorin {

// Carries out the user's answers to notifications: Approve and Mute project are announced to whoever
// carries them out (the notification controller), Open and a click open the notification's link.
class NotificationResponseRouter final : public QObject
{
    Q_OBJECT

public:
    static inline const QString openAction = QStringLiteral("PELORIN_OPEN");
    static inline const QString muteProjectAction = QStringLiteral("PELORIN_MUTE_PROJECT");
    static inline const QString approveAction = QStringLiteral("PELORIN_APPROVE");

    using OpenURL = std::function<void(const QUrl&)>;

    // `openURL` opens a link in the browser (the desktop's opener when empty).
    explicit NotificationResponseRouter(OpenURL openURL = {}, QObject* parent = nullptr);

    // The categories with their buttons, in order: activity (Open, Mute project) and work (Approve,
    // Review). Outage notices use a category of their own that has none.
    static QList<NotificationCategory> categories();

    void route(const NotificationResponse& response);

Q_SIGNALS:
    // The user picked "Approve" on the notification of this work item.
    void approveWork(const QString& workItemID);
    // The user picked "Mute project" on a notification of this project.
    void muteProject(const QString& projectID);

private:
    OpenURL m_openURL;
};

} // namespace pelorin
