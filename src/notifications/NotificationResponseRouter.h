#pragma once

#include "platform/NotificationCategory.h"
#include "platform/NotificationResponse.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <functional>

namespace pelorin {

class SettingsStore;

// Carries out the user's answers to notifications: Approve asks the app model (through AppNotices),
// Mute project writes the stored settings, Open and a click open the notification's link.
class NotificationResponseRouter final : public QObject
{
    Q_OBJECT

public:
    static inline const QString openAction = QStringLiteral("PELORIN_OPEN");
    static inline const QString muteProjectAction = QStringLiteral("PELORIN_MUTE_PROJECT");
    static inline const QString approveAction = QStringLiteral("PELORIN_APPROVE");

    using OpenURL = std::function<void(const QUrl&)>;

    // `defaults` holds the settings record that Mute project changes; `openURL` opens a link in the
    // browser (the desktop's opener when empty).
    explicit NotificationResponseRouter(SettingsStore& defaults, OpenURL openURL = {}, QObject* parent = nullptr);

    // The categories with their buttons, in order: activity (Open, Mute project) and work (Approve,
    // Review). Outage notices use a category of their own that has none.
    static QList<NotificationCategory> categories();

    void route(const NotificationResponse& response);

private:
    SettingsStore& m_defaults;
    OpenURL m_openURL;
};

} // namespace pelorin
