#include "notifications/NotificationResponseRouter.h"

#include "app/AppNotices.h"
#include "app/AppPreferences.h"
#include "notifications/PlannedNotification.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"
#include "platform/URLOpener.h"

namespace pelorin {

namespace {
const QString workItemKey = QStringLiteral("work_item_id");
const QString projectKey = QStringLiteral("project_id");
const QString urlKey = QStringLiteral("url");
} // namespace

NotificationResponseRouter::NotificationResponseRouter(SettingsStore& defaults, OpenURL openURL, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_openURL(std::move(openURL))
{
    if (!m_openURL) {
        m_openURL = [](const QUrl& url) { pelorin::URLOpener::system().open(url); };
    }
}

QList<NotificationCategory> NotificationResponseRouter::categories()
{
    return {
        NotificationCategory{
            PlannedNotification::activityCategory,
            {{openAction, QStringLiteral("Open")}, {muteProjectAction, QStringLiteral("Mute project")}}},
        NotificationCategory{PlannedNotification::workCategory,
                             {{approveAction, QStringLiteral("Approve")}, {openAction, QStringLiteral("Review")}}},
    };
}

void NotificationResponseRouter::route(const NotificationResponse& response)
{
    const QString& action = response.actionIdentifier;
    if (action == approveAction && response.userInfo.contains(workItemKey)) {
        Q_EMIT AppNotices::instance().pelorinApproveWork(response.userInfo.value(workItemKey));
        return;
    }
    if (action == muteProjectAction && response.userInfo.contains(projectKey)) {
        AppPreferences preferences = AppPreferences::load(m_defaults);
        preferences.mutedNotificationProjectIDs.insert(response.userInfo.value(projectKey));
        preferences.save(m_defaults);
        Q_EMIT AppNotices::instance().pelorinNotificationPreferencesDidChange();
        return;
    }
    if ((action == NotificationCenter::defaultActionIdentifier || action == openAction) &&
        response.userInfo.contains(urlKey)) {
        // Links come from service data: only web pages are opened, never files or other handlers.
        const QUrl url(response.userInfo.value(urlKey), QUrl::StrictMode);
        const QString scheme = url.scheme();
        if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
            !url.host().isEmpty()) {
            m_openURL(url);
        }
    }
}

} // namespace pelorin
