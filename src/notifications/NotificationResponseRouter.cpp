/*
 * Turns the user's answer to a notification into an effect. Approving and muting leave as signals
 * carrying an id taken from the response's userInfo, while opening calls the stored opener
 * directly. categories() and route() share the action identifiers, so a new button needs a branch
 * in route() as well.
 */
#include "notifications/NotificationResponseRouter.h"

#include "notifications/PlannedNotification.h"
#include "platform/NotificationCenter.h"
#include "platform/URLOpener.h"

namespace pelorin {

namespace {
// Whoever fills a notification's userInfo must use these same keys, or route() ignores the answer.
const QString workItemKey = QStringLiteral("work_item_id");
const QString projectKey = QStringLiteral("project_id");
const QString urlKey = QStringLiteral("url");
} // namespace

NotificationResponseRouter::NotificationResponseRouter(OpenURL openURL, QObject* parent)
    : QObject(parent), m_openURL(std::move(openURL))
{
    // Calling an empty std::function would throw, so it is replaced here once and route() need not
    // check.
    if (!m_openURL) {
        m_openURL = [](const QUrl& url) { pelorin::URLOpener::system().open(url); };
    }
}

QList<NotificationCategory> NotificationResponseRouter::categories()
{
    // "Open" and "Review" share one action identifier, so the same branch of route() handles both.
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
        Q_EMIT approveWork(response.userInfo.value(workItemKey));
        return;
    }
    if (action == muteProjectAction && response.userInfo.contains(projectKey)) {
        // The settings' one writer stores it, so no later save of the whole record can undo it.
        Q_EMIT muteProject(response.userInfo.value(projectKey));
        return;
    }
    if ((action == NotificationCenter::defaultActionIdentifier || action == openAction) &&
        response.userInfo.contains(urlKey)) {
        // Links come from service data: only web pages are opened, never files or other handlers.
        const QUrl url(response.userInfo.value(urlKey), QUrl::StrictMode);
        const QString scheme = url.scheme();
        // The host is checked too, because "https:page" has an accepted scheme but names no
        // server.
        if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
            !url.host().isEmpty()) {
            m_openURL(url);
        }
    }
}

} // namespace pelorin
