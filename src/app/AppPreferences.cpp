/*
 * Turns stored settings into a record and back. load() starts from a default record, reads the
 * keys one after another and lets a value through only if it has the expected type and, where a
 * field is restricted, an allowed value. save() writes the same keys without those checks and ends
 * with a single sync. Collections are held as JSON bytes, and their reading and writing helpers
 * mirror each other, so a change of format has to be made on both sides.
 */
#include "app/AppPreferences.h"

#include "app/MenuBarMode.h"
#include "core/JsonReader.h"
#include "platform/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <optional>

namespace pelorin {

namespace {

namespace key {
// load() and save() share these names. Changing a text leaves the value stored under the old one
// unread, so the field goes back to its default.
const QString baseURL = QStringLiteral("configuration.baseURL");
const QString refreshInterval = QStringLiteral("configuration.refreshInterval");
const QString notificationsEnabled = QStringLiteral("configuration.notificationsEnabled");
const QString watchAllProjects = QStringLiteral("configuration.watchAllProjects");
const QString watchedProjectIDs = QStringLiteral("configuration.watchedProjectIDs");
const QString dashboardRange = QStringLiteral("dashboard.range");
const QString dashboardDensity = QStringLiteral("dashboard.density");
const QString menuBarDisplay = QStringLiteral("dashboard.menuBarDisplay");
const QString pinnedProjectIDs = QStringLiteral("dashboard.pinnedProjectIDs");
const QString projectOrder = QStringLiteral("dashboard.projectOrder");
const QString preferredMetricKeys = QStringLiteral("dashboard.preferredMetricKeys");
const QString mutedNotificationProjectIDs = QStringLiteral("notifications.mutedProjectIDs");
const QString quietHoursEnabled = QStringLiteral("notifications.quietHoursEnabled");
const QString quietHoursStart = QStringLiteral("notifications.quietHoursStart");
const QString quietHoursEnd = QStringLiteral("notifications.quietHoursEnd");
const QString disabledNotificationGroups = QStringLiteral("notifications.disabledGroups");
const QString digestEnabled = QStringLiteral("notifications.digestEnabled");
const QString askNimbraShortcutEnabled = QStringLiteral("askNimbra.shortcutEnabled");
const QString digestHour = QStringLiteral("notifications.digestHour");
} // namespace key

// The fallback applies only when text() yields nothing; an empty text that it does yield is kept.
QString textOr(const SettingsStore& store, const QString& name, const QString& fallback)
{
    return store.text(name).value_or(fallback);
}

// The comparison is exact and case-sensitive: "30D" does not match "30d" and gives the fallback.
QString allowedOr(const QString& value, const QStringList& allowed, const QString& fallback)
{
    return allowed.contains(value) ? value : fallback;
}

// A switch whose default is on: only a stored boolean turns it off.
bool switchOnUnlessStoredOff(const SettingsStore& store, const QString& name)
{
    // The raw value is examined so that an absent key, which has no boolean type, is told apart
    // from a stored false. The text "false" or the number 0 leaves the switch on as well.
    const QVariant value = store.object(name);
    return value.typeId() == QMetaType::Bool ? value.toBool() : true;
}

// An hour of the day: a stored whole number from 0 to 23, else the fallback.
int hourOr(const SettingsStore& store, const QString& name, int fallback)
{
    const QVariant value = store.object(name);
    // A whole number may come back as an integer or as a floating value, so both types are
    // accepted; text and booleans end at the fallback.
    if (value.typeId() == QMetaType::LongLong) {
        const qlonglong hour = value.toLongLong();
        // The range is tested on the wide type before narrowing, so a huge number cannot wrap into
        // a valid hour; 24 already gives the fallback.
        return hour >= 0 && hour <= 23 ? static_cast<int>(hour) : fallback;
    }
    if (value.typeId() == QMetaType::Double) {
        const double hour = value.toDouble();
        // The range test comes first because casting a double that does not fit an int is
        // undefined; NaN fails it too. Then 22.0 passes as 22, while 22.5 is cut to 22, differs
        // from itself and gives the fallback.
        return hour >= 0 && hour <= 23 && hour == static_cast<int>(hour) ? static_cast<int>(hour) : fallback;
    }
    return fallback;
}

// Absent bytes and bytes that do not parse both give nullopt, so callers handle one case. The
// shape of the document is left for them to check.
std::optional<QJsonDocument> jsonData(const SettingsStore& store, const QString& name)
{
    const std::optional<QByteArray> bytes = store.data(name);
    if (!bytes) {
        return std::nullopt;
    }
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    return document;
}

// A JSON array of strings held as data; anything else reads as empty.
QStringList stringArray(const SettingsStore& store, const QString& name)
{
    const std::optional<QJsonDocument> document = jsonData(store, name);
    if (!document || !document->isArray()) {
        return {};
    }
    QStringList result;
    for (const QJsonValue& entry : document->array()) {
        // One wrong entry discards the whole list: ["a", 1, "b"] reads as empty, not as "a" and
        // "b".
        if (!entry.isString()) {
            return {};
        }
        result.append(entry.toString());
    }
    return result;
}

// Takes over the all-or-nothing reading of stringArray(); repeated entries collapse, so ["a", "a",
// "b"] gives two members.
QSet<QString> stringSet(const SettingsStore& store, const QString& name)
{
    // Kept in a local so that both iterators below come from the same list.
    const QStringList entries = stringArray(store, name);
    return QSet<QString>(entries.begin(), entries.end());
}

// Reads a JSON object whose values must be strings. As with the lists, a single value of another
// type empties the whole map instead of leaving a partial one.
QMap<QString, QString> stringMap(const SettingsStore& store, const QString& name)
{
    const std::optional<QJsonDocument> document = jsonData(store, name);
    if (!document || !document->isObject()) {
        return {};
    }
    QMap<QString, QString> result;
    // The object needs a name here: the iterators point into it and it must outlive the loop.
    const QJsonObject object = document->object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it->isString()) {
            return {};
        }
        result.insert(it.key(), it->toString());
    }
    return result;
}

// Keeps the order and any repeats of the list, since order is part of what pinned projects and the
// project order mean.
QByteArray arrayData(const QStringList& entries)
{
    return compactJson(QJsonArray::fromStringList(entries));
}

// Sorted by plain character order, so equal sets always write the same bytes.
QByteArray sortedArrayData(const QSet<QString>& entries)
{
    // A QSet iterates in hash order, which can differ between runs. Sorting goes by code unit,
    // capitals first: the set of "b", "a" and "B" is written as ["B","a","b"].
    QStringList sorted(entries.begin(), entries.end());
    std::sort(sorted.begin(), sorted.end());
    return arrayData(sorted);
}

// Counterpart of stringMap(). An empty map becomes an empty object, which reads back as an empty
// map.
QByteArray objectData(const QMap<QString, QString>& entries)
{
    QJsonObject object;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        object.insert(it.key(), it.value());
    }
    return compactJson(object);
}

} // namespace

// These whole numbers are exact as doubles, so load() can look for a stored interval by plain
// equality.
const QList<double>& AppPreferences::allowedRefreshIntervals()
{
    static const QList<double> values = {60, 300, 900, 1800};
    return values;
}

const QStringList& AppPreferences::allowedDashboardRanges()
{
    static const QStringList values = {QStringLiteral("7d"), QStringLiteral("30d"), QStringLiteral("90d")};
    return values;
}

const QStringList& AppPreferences::allowedDensities()
{
    static const QStringList values = {QStringLiteral("compact"), QStringLiteral("comfortable")};
    return values;
}

// Takes the names from the mode list itself, so a mode added there is accepted by load() without a
// change here.
const QStringList& AppPreferences::allowedMenuBarDisplays()
{
    return menuBarMode::rawValues();
}

// The second name of each pair must be one of allowedMenuBarDisplays(), or load() would replace it
// with the default after the translation.
const QList<QPair<QString, QString>>& AppPreferences::legacyMenuBarDisplays()
{
    static const QList<QPair<QString, QString>> values = {
        {QStringLiteral("alerts"), QStringLiteral("live")},
        {QStringLiteral("health"), QStringLiteral("live")},
        {QStringLiteral("primary_kpi"), QStringLiteral("objective")},
    };
    return values;
}

// Only reads the store: a value that was replaced by a default or translated from an old name
// stays stored as it was until the next save().
AppPreferences AppPreferences::load(const SettingsStore& store)
{
    // An untouched record supplies the fallbacks, so the default values are written down only in
    // the struct.
    const AppPreferences defaults;
    AppPreferences preferences;

    preferences.baseURL = textOr(store, key::baseURL, defaults.baseURL);

    const double interval = store.number(key::refreshInterval);
    // Only the four listed intervals pass. A stored 600 becomes 300, and so does any number given
    // for a missing key that is not in the list.
    preferences.refreshInterval = allowedRefreshIntervals().contains(interval) ? interval : defaults.refreshInterval;

    preferences.notificationsEnabled = store.boolean(key::notificationsEnabled);
    preferences.watchAllProjects = switchOnUnlessStoredOff(store, key::watchAllProjects);
    preferences.watchedProjectIDs = stringSet(store, key::watchedProjectIDs);
    // Two stages with the same default: an absent text becomes "30d" first, and a stored but
    // unlisted one such as "14d" becomes "30d" in the check.
    preferences.dashboardRange = allowedOr(textOr(store, key::dashboardRange, defaults.dashboardRange),
                                           allowedDashboardRanges(), defaults.dashboardRange);
    preferences.dashboardDensity = allowedOr(textOr(store, key::dashboardDensity, defaults.dashboardDensity),
                                             allowedDensities(), defaults.dashboardDensity);

    QString display = textOr(store, key::menuBarDisplay, defaults.menuBarDisplay);
    // Old names must be translated before the check below. "primary_kpi" turns into "objective"
    // here; checked first, it would be refused and end as "live".
    for (const auto& [legacy, current] : legacyMenuBarDisplays()) {
        if (display == legacy) {
            display = current;
            break;
        }
    }
    preferences.menuBarDisplay = allowedOr(display, allowedMenuBarDisplays(), defaults.menuBarDisplay);

    preferences.pinnedProjectIDs = stringArray(store, key::pinnedProjectIDs);
    preferences.projectOrder = stringArray(store, key::projectOrder);
    preferences.preferredMetricKeys = stringMap(store, key::preferredMetricKeys);
    preferences.mutedNotificationProjectIDs = stringSet(store, key::mutedNotificationProjectIDs);
    preferences.quietHoursEnabled = store.boolean(key::quietHoursEnabled);
    // Start and end are checked separately and not against each other, so a span across midnight,
    // like the default 22 to 8, is kept.
    preferences.quietHoursStart = hourOr(store, key::quietHoursStart, defaults.quietHoursStart);
    preferences.quietHoursEnd = hourOr(store, key::quietHoursEnd, defaults.quietHoursEnd);
    preferences.disabledNotificationGroups = stringSet(store, key::disabledNotificationGroups);
    preferences.digestEnabled = switchOnUnlessStoredOff(store, key::digestEnabled);
    preferences.askNimbraShortcutEnabled = switchOnUnlessStoredOff(store, key::askNimbraShortcutEnabled);
    preferences.digestHour = hourOr(store, key::digestHour, defaults.digestHour);
    return preferences;
}

std::optional<QString> AppPreferences::save(SettingsStore& store) const
{
    store.setObject(key::baseURL, baseURL);
    store.setObject(key::refreshInterval, refreshInterval);
    store.setObject(key::notificationsEnabled, notificationsEnabled);
    store.setObject(key::watchAllProjects, watchAllProjects);
    // Sets go out sorted, while the lists further down keep their own order.
    store.setObject(key::watchedProjectIDs, sortedArrayData(watchedProjectIDs));
    store.setObject(key::dashboardRange, dashboardRange);
    store.setObject(key::dashboardDensity, dashboardDensity);
    store.setObject(key::menuBarDisplay, menuBarDisplay);
    store.setObject(key::pinnedProjectIDs, arrayData(pinnedProjectIDs));
    store.setObject(key::projectOrder, arrayData(projectOrder));
    store.setObject(key::preferredMetricKeys, objectData(preferredMetricKeys));
    store.setObject(key::mutedNotificationProjectIDs, sortedArrayData(mutedNotificationProjectIDs));
    store.setObject(key::quietHoursEnabled, quietHoursEnabled);
    store.setObject(key::quietHoursStart, quietHoursStart);
    store.setObject(key::quietHoursEnd, quietHoursEnd);
    store.setObject(key::disabledNotificationGroups, sortedArrayData(disabledNotificationGroups));
    store.setObject(key::digestEnabled, digestEnabled);
    store.setObject(key::askNimbraShortcutEnabled, askNimbraShortcutEnabled);
    store.setObject(key::digestHour, digestHour);
    // Synced once, after the last key, so the result covers all the writes above. An empty
    // optional means success.
    return store.sync();
}

} // namespace pelorin
