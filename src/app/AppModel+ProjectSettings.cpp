/*
 * Edits the project and display preferences and derives the project orders built from them. Each
 * setter works on a copy of m_preferences, hands it to setPreferencesField and then calls
 * savePreferences. What follows depends on the setting: the watched projects and the range ask for
 * a refresh, the interval restarts the refresh loop, and pins, order, metrics and mutes end with
 * the save.
 */
#include "app/AppModel.h"
#include "app/LogCategories.h"
#include "client/PelorinURLBuilder.h"
#include "client/URLBuilderError.h"
#include "core/TextHelpers.h"
#include "platform/DetachedTask.h"
#include "platform/URLOpener.h"

#include <algorithm>

namespace pelorin {

// Pinned projects come first, then the saved order, then the rest by text. With pins [c], order
// [a, c, b] and included {a, b, c, d, e} the result is c, a, b, d, e.
QList<QString> AppModel::liveProjectOrder(const QSet<QString>& includedProjectIDs) const
{
    QList<QString> order;
    QSet<QString> kept;
    for (const QStringList* candidates : {&m_preferences.pinnedProjectIDs, &m_preferences.projectOrder}) {
        for (const QString& id : *candidates) {
            // An id that is both pinned and ordered keeps its pinned place, and one that is no
            // longer included is skipped.
            if (includedProjectIDs.contains(id) && !kept.contains(id)) {
                kept.insert(id);
                order.append(id);
            }
        }
    }
    QList<QString> rest;
    // A QSet has no dependable iteration order, so the rest is sorted below to give the same list
    // for the same set.
    for (const QString& id : includedProjectIDs) {
        if (!kept.contains(id)) {
            rest.append(id);
        }
    }
    // Plain comparison of the texts, not the locale's.
    std::sort(rest.begin(), rest.end());
    order.append(rest);
    return order;
}

QList<QString> AppModel::watchedProjectOrder() const
{
    if (!snapshot()) {
        return {};
    }
    QSet<QString> ids;
    for (const ProjectDashboard& project : snapshot()->projects) {
        ids.insert(project.id());
    }
    return liveProjectOrder(ids);
}

void AppModel::setWatchAllProjects(bool on)
{
    AppPreferences preferences = m_preferences;
    // An earlier choice is left as it is, so switching to all projects and back brings it back.
    if (!on && preferences.watchedProjectIDs.isEmpty()) {
        // Turning it off with nothing chosen keeps every project on the dashboard.
        for (const PelorinProject& project : m_availableProjects) {
            preferences.watchedProjectIDs.insert(project.id);
        }
    }
    preferences.watchAllProjects = on;
    setPreferencesField(std::move(preferences));
    savePreferences();
    // The cause matters: during a running pass a settings change queues a re-run, while a plain
    // request would be dropped.
    runDetached(requestRefresh(this, RefreshCause::settingsChange), lcApp(),
                QStringLiteral("the refresh after a settings change"));
}

// The choice is stored even while all projects are watched, but isProjectWatched goes on answering
// true until that is turned off.
void AppModel::setProject(const QString& projectID, bool watched)
{
    AppPreferences preferences = m_preferences;
    if (watched) {
        preferences.watchedProjectIDs.insert(projectID);
    } else {
        preferences.watchedProjectIDs.remove(projectID);
    }
    setPreferencesField(std::move(preferences));
    savePreferences();
    runDetached(requestRefresh(this, RefreshCause::settingsChange), lcApp(),
                QStringLiteral("the refresh after a settings change"));
}

bool AppModel::isProjectWatched(const QString& projectID) const
{
    return m_preferences.watchAllProjects || m_preferences.watchedProjectIDs.contains(projectID);
}

void AppModel::setDashboardRange(const QString& range)
{
    if (!AppPreferences::allowedDashboardRanges().contains(range) || range == m_preferences.dashboardRange) {
        return;
    }
    AppPreferences preferences = m_preferences;
    preferences.dashboardRange = range;
    setPreferencesField(std::move(preferences));
    savePreferences();
    // Live data of the old range goes before the new read is asked for, and so does the follow-up,
    // whose read under way may still carry the old range.
    m_dashboard.dropLiveData();
    m_ledger.cancelFollowUp();
    runDetached(requestRefresh(this, RefreshCause::settingsChange), lcApp(),
                QStringLiteral("the refresh after a settings change"));
}

void AppModel::setAskNimbraShortcutEnabled(bool enabled)
{
    AppPreferences preferences = m_preferences;
    preferences.askNimbraShortcutEnabled = enabled;
    setPreferencesField(std::move(preferences));
    savePreferences();
    Q_EMIT askNimbraShortcutEnabledChanged();
}

void AppModel::setRefreshInterval(double seconds)
{
    if (!AppPreferences::allowedRefreshIntervals().contains(seconds) || seconds == m_preferences.refreshInterval) {
        return;
    }
    AppPreferences preferences = m_preferences;
    preferences.refreshInterval = seconds;
    setPreferencesField(std::move(preferences));
    savePreferences();
    // False makes the new loop sleep one full new period before its first refresh.
    restartRefreshLoop(false);
}

void AppModel::togglePinnedProject(const QString& projectID)
{
    AppPreferences preferences = m_preferences;
    if (preferences.pinnedProjectIDs.contains(projectID)) {
        // Removes every copy of the id, while a new pin goes to the end, so pins keep the order in
        // which they were added.
        preferences.pinnedProjectIDs.removeAll(projectID);
    } else {
        preferences.pinnedProjectIDs.append(projectID);
    }
    setPreferencesField(std::move(preferences));
    savePreferences();
}

// The offset counts places in the whole saved order, unwatched projects included, and is clamped
// to its ends. With four projects, position 1 and offset 9 give min(10, 3) = 3, and offset -5
// gives -4, which becomes 0. An unknown id changes nothing.
void AppModel::moveProject(const QString& projectID, int offset)
{
    const qsizetype position = m_preferences.projectOrder.indexOf(projectID);
    if (position < 0) {
        return;
    }
    const qsizetype last = m_preferences.projectOrder.size() - 1;
    qsizetype target = std::min<qsizetype>(position + offset, last);
    if (target < 0) {
        if (position == 0) {
            return;
        }
        target = 0;
    }
    if (target == position) {
        return;
    }
    AppPreferences preferences = m_preferences;
    preferences.projectOrder.move(position, target);
    setPreferencesField(std::move(preferences));
    savePreferences();
}

std::optional<QString> AppModel::preferredMetricKey(const QString& projectID) const
{
    const auto it = m_preferences.preferredMetricKeys.constFind(projectID);
    if (it == m_preferences.preferredMetricKeys.cend()) {
        return std::nullopt;
    }
    return it.value();
}

void AppModel::setPreferredMetric(const std::optional<QString>& metricKey, const QString& projectID)
{
    AppPreferences preferences = m_preferences;
    // Without a usable key the entry is removed rather than stored blank, so preferredMetricKey
    // answers nullopt.
    if (const std::optional<QString> key = nilIfEmpty(metricKey)) {
        preferences.preferredMetricKeys.insert(projectID, *key);
    } else {
        preferences.preferredMetricKeys.remove(projectID);
    }
    setPreferencesField(std::move(preferences));
    savePreferences();
}

void AppModel::setProjectNotificationsMuted(bool muted, const QString& projectID)
{
    AppPreferences preferences = m_preferences;
    if (muted) {
        preferences.mutedNotificationProjectIDs.insert(projectID);
    } else {
        preferences.mutedNotificationProjectIDs.remove(projectID);
    }
    setPreferencesField(std::move(preferences));
    savePreferences();
}

void AppModel::openDashboard(const std::optional<QString>& projectID)
{
    std::optional<QUrl> url;
    try {
        url = PelorinURLBuilder(m_preferences.baseURL).dashboardURL(projectID);
    } catch (const URLBuilderError&) {
        // An address that cannot be built opens nothing and shows no message.
        return;
    }
    if (url) {
        m_urlOpener.open(*url);
    }
}

} // namespace pelorin
