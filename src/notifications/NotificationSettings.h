#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <functional>
#include <optional>

namespace pelorin {

// What the notifier needs to know at one moment; built anew for every decision.
struct NotificationSettings
{
    bool enabled = false;
    bool quietNow = false;
    bool digestEnabled = false;
    // Project id → name, from the dashboard.
    QHash<QString, QString> projectNames;
    // The web board of a project, or of the portfolio for none; none when no link can be made.
    std::function<std::optional<QUrl>(const std::optional<QString>&)> boardLink;

    // Whether quiet hours from `startHour` to `endHour` (0 to 23) hold at `now`, taken in `zone`:
    // equal hours mean the whole day, a start after the end spans midnight.
    static bool quietAt(bool quietHoursEnabled, int startHour, int endHour, const QDateTime& now,
                        const QTimeZone& zone = QTimeZone::systemTimeZone());
};

} // namespace pelorin
