#pragma once

#include "core/BuildConfig.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

namespace pelorin {

class SettingsStore;

// Every user setting that outlives the process, read from and written to the settings store under
// dotted keys. A record is made by load(): a key that is absent or holds something unusable gives
// its field the default below, field by field. Equality compares the sets as sets and the lists in
// their order.
struct AppPreferences
{
    QString baseURL = QString::fromUtf8(build::defaultBaseURL);
    double refreshInterval = 300;
    bool notificationsEnabled = false;
    bool watchAllProjects = true;
    QSet<QString> watchedProjectIDs;
    QString dashboardRange = QStringLiteral("30d");
    QString dashboardDensity = QStringLiteral("compact");
    QString menuBarDisplay = QStringLiteral("live");
    QStringList pinnedProjectIDs;
    QStringList projectOrder;
    QMap<QString, QString> preferredMetricKeys;
    QSet<QString> mutedNotificationProjectIDs;
    bool quietHoursEnabled = false;
    int quietHoursStart = 22;
    int quietHoursEnd = 8;
    QSet<QString> disabledNotificationGroups;
    bool digestEnabled = true;
    bool askNimbraShortcutEnabled = true;
    int digestHour = 8;

    bool operator==(const AppPreferences&) const = default;

    static AppPreferences load(const SettingsStore& store);
    // Writes all nineteen keys as they are (no checks) and makes them lasting at once. Gives the
    // store's reason when they could not be made lasting.
    std::optional<QString> save(SettingsStore& store) const;

    // The values each checked field may take, in order.
    static const QList<double>& allowedRefreshIntervals();
    static const QStringList& allowedDashboardRanges();
    static const QStringList& allowedDensities();
    static const QStringList& allowedMenuBarDisplays();
    // Names of menu-bar modes of earlier versions and the mode each now reads as.
    static const QList<QPair<QString, QString>>& legacyMenuBarDisplays();
};

} // namespace pelorin
