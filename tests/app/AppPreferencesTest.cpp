/*
 * Checks how a record of preferences travels between its fields and a settings store, in memory
 * and in a JSON file. load reads a key by its own rule and puts the default in place of a value it
 * does not accept, while save writes whatever the fields hold. changedEverywhere supplies the
 * record that the round-trip tests save, load and compare with ==. Tests that look at stored
 * values put them under their key before load or read them back after save.
 */
#include "app/AppPreferences.h"

#include "core/BuildConfig.h"
#include "platform/FileSettingsStore.h"
#include "platform/MemorySettingsStore.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace pelorin;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Starts from an empty store so that a field not set below still has a defined default, then gives
// the fields valid values that load returns unchanged. A round trip would not notice a lost field
// whose value here equals its default, so a new preference needs an unlike value here, such as
// 1800 against the default of 300.
AppPreferences changedEverywhere()
{
    AppPreferences preferences = AppPreferences::load(MemorySettingsStore());
    preferences.baseURL = s("https://pelorin.example.test/team");
    preferences.refreshInterval = 1800;
    preferences.notificationsEnabled = true;
    preferences.watchAllProjects = false;
    preferences.watchedProjectIDs = {s("p-2"), s("p-1")};
    preferences.dashboardRange = s("90d");
    preferences.dashboardDensity = s("comfortable");
    preferences.menuBarDisplay = s("projects");
    preferences.pinnedProjectIDs = {s("p-9"), s("p-1")};
    // p-3 stands twice so that a round trip which dropped duplicates or sorted the list would no
    // longer compare equal.
    preferences.projectOrder = {s("p-3"), s("p-1"), s("p-3")};
    preferences.preferredMetricKeys = {{s("p-1"), s("mrr")}, {s("p-2"), s("signups")}};
    preferences.mutedNotificationProjectIDs = {s("p-4")};
    preferences.quietHoursEnabled = true;
    preferences.quietHoursStart = 0;
    preferences.quietHoursEnd = 23;
    preferences.disabledNotificationGroups = {s("money"), s("conversions")};
    preferences.digestEnabled = false;
    preferences.askNimbraShortcutEnabled = false;
    preferences.digestHour = 6;
    return preferences;
}

} // namespace

// Apart from the base URL, the expected values are written out, so a changed default fails here.
// Refused entries in the table of the next test fall back to the same values, for example 22 and 8
// for the quiet hours.
TEST(AppPreferences, EmptyStoreLoadsEveryDefault)
{
    const AppPreferences preferences = AppPreferences::load(MemorySettingsStore());
    EXPECT_EQ(preferences.baseURL, QString::fromUtf8(build::defaultBaseURL));
    EXPECT_EQ(preferences.refreshInterval, 300);
    EXPECT_FALSE(preferences.notificationsEnabled);
    EXPECT_TRUE(preferences.watchAllProjects);
    EXPECT_TRUE(preferences.watchedProjectIDs.isEmpty());
    EXPECT_EQ(preferences.dashboardRange, s("30d"));
    EXPECT_EQ(preferences.dashboardDensity, s("compact"));
    EXPECT_EQ(preferences.menuBarDisplay, s("live"));
    EXPECT_TRUE(preferences.pinnedProjectIDs.isEmpty());
    EXPECT_TRUE(preferences.projectOrder.isEmpty());
    EXPECT_TRUE(preferences.preferredMetricKeys.isEmpty());
    EXPECT_TRUE(preferences.mutedNotificationProjectIDs.isEmpty());
    EXPECT_FALSE(preferences.quietHoursEnabled);
    EXPECT_EQ(preferences.quietHoursStart, 22);
    EXPECT_EQ(preferences.quietHoursEnd, 8);
    EXPECT_TRUE(preferences.disabledNotificationGroups.isEmpty());
    EXPECT_TRUE(preferences.digestEnabled);
    EXPECT_TRUE(preferences.askNimbraShortcutEnabled);
    EXPECT_EQ(preferences.digestHour, 8);
}

// Runs one table of stored values through load. Each row fills at most one key, loads a whole
// record and compares one field of it, so the rules for missing, mistyped and out-of-range values
// stand side by side.
TEST(AppPreferences, StoredValuesReadBackByTheirRules)
{
    using Field = std::function<QVariant(const AppPreferences&)>;
    const Field refresh = [](const AppPreferences& p) { return QVariant(p.refreshInterval); };
    const Field display = [](const AppPreferences& p) { return QVariant(p.menuBarDisplay); };
    const Field range = [](const AppPreferences& p) { return QVariant(p.dashboardRange); };
    const Field density = [](const AppPreferences& p) { return QVariant(p.dashboardDensity); };
    const Field quietStart = [](const AppPreferences& p) { return QVariant(p.quietHoursStart); };
    const Field quietEnd = [](const AppPreferences& p) { return QVariant(p.quietHoursEnd); };
    const Field digestHour = [](const AppPreferences& p) { return QVariant(p.digestHour); };
    const Field watchAll = [](const AppPreferences& p) { return QVariant(p.watchAllProjects); };
    const Field digest = [](const AppPreferences& p) { return QVariant(p.digestEnabled); };
    const Field shortcut = [](const AppPreferences& p) { return QVariant(p.askNimbraShortcutEnabled); };
    const Field notifications = [](const AppPreferences& p) { return QVariant(p.notificationsEnabled); };
    const Field quietEnabled = [](const AppPreferences& p) { return QVariant(p.quietHoursEnabled); };
    const Field baseURL = [](const AppPreferences& p) { return QVariant(p.baseURL); };
    // The iteration order of a set is not fixed, so the ids are sorted before they are compared;
    // the expected lists in the table must be sorted too.
    const Field watched = [](const AppPreferences& p) {
        QStringList ids(p.watchedProjectIDs.begin(), p.watchedProjectIDs.end());
        ids.sort();
        return QVariant(ids);
    };
    const Field pinned = [](const AppPreferences& p) { return QVariant(p.pinnedProjectIDs); };
    const Field metrics = [](const AppPreferences& p) {
        QVariantMap map;
        for (auto it = p.preferredMetricKeys.begin(); it != p.preferredMetricKeys.end(); ++it) {
            map.insert(it.key(), it.value());
        }
        return QVariant(map);
    };

    struct Case
    {
        const char* key;
        QVariant stored;
        Field field;
        QVariant expected;
    };
    // A default-constructed QVariant is invalid; the loop tests for that and writes nothing, which
    // gives the case of a missing key.
    const QVariant none;
    // Types are strict: the text 900 is no interval and true is no hour, while 7.0 passes as the
    // hour 7 and 5.5 does not. Texts match by exact case and spacing, so 30D and 7d with a leading
    // space give 30d; primary_kpi is read as objective. Ids and metric keys must be JSON held in a
    // QByteArray, and one wrong element empties the whole value: ["p-1",2] gives no ids rather
    // than p-1. Duplicates vanish from watched ids but stay in pinned ids. A base URL is taken as
    // stored, spaces and final slash included.
    const std::vector<Case> cases = {
        {"configuration.refreshInterval", 120.0, refresh, 300.0},
        {"configuration.refreshInterval", none, refresh, 300.0},
        {"configuration.refreshInterval", 60.0, refresh, 60.0},
        {"configuration.refreshInterval", 900, refresh, 900.0},
        {"configuration.refreshInterval", 1800.0, refresh, 1800.0},
        {"configuration.refreshInterval", 60.5, refresh, 300.0},
        {"configuration.refreshInterval", s("900"), refresh, 300.0},
        {"dashboard.menuBarDisplay", s("alerts"), display, s("live")},
        {"dashboard.menuBarDisplay", s("health"), display, s("live")},
        {"dashboard.menuBarDisplay", s("primary_kpi"), display, s("objective")},
        {"dashboard.menuBarDisplay", s("projects"), display, s("projects")},
        {"dashboard.menuBarDisplay", s("objective"), display, s("objective")},
        {"dashboard.menuBarDisplay", s("Live"), display, s("live")},
        {"dashboard.menuBarDisplay", s("Projects"), display, s("live")},
        {"dashboard.menuBarDisplay", true, display, s("live")},
        {"dashboard.range", s("7d"), range, s("7d")},
        {"dashboard.range", s("90d"), range, s("90d")},
        {"dashboard.range", s("30D"), range, s("30d")},
        {"dashboard.range", s("1y"), range, s("30d")},
        {"dashboard.range", s(" 7d"), range, s("30d")},
        {"dashboard.density", s("comfortable"), density, s("comfortable")},
        {"dashboard.density", s("Comfortable"), density, s("compact")},
        {"notifications.quietHoursStart", 24, quietStart, 22},
        {"notifications.quietHoursStart", -1, quietStart, 22},
        {"notifications.quietHoursStart", 0, quietStart, 0},
        {"notifications.quietHoursStart", s("5"), quietStart, 22},
        {"notifications.quietHoursStart", 5.5, quietStart, 22},
        {"notifications.quietHoursStart", true, quietStart, 22},
        {"notifications.quietHoursEnd", 23, quietEnd, 23},
        {"notifications.quietHoursEnd", 24, quietEnd, 8},
        {"notifications.digestHour", -1, digestHour, 8},
        {"notifications.digestHour", 7.0, digestHour, 7},
        {"notifications.digestHour", s("noon"), digestHour, 8},
        {"configuration.watchAllProjects", false, watchAll, false},
        {"configuration.watchAllProjects", s("false"), watchAll, true},
        {"configuration.watchAllProjects", 0, watchAll, true},
        {"notifications.digestEnabled", false, digest, false},
        {"notifications.digestEnabled", s("no"), digest, true},
        {"askNimbra.shortcutEnabled", false, shortcut, false},
        {"askNimbra.shortcutEnabled", s("off"), shortcut, true},
        {"configuration.notificationsEnabled", true, notifications, true},
        {"configuration.notificationsEnabled", 1, notifications, true},
        {"configuration.notificationsEnabled", s("true"), notifications, false},
        {"notifications.quietHoursEnabled", true, quietEnabled, true},
        {"configuration.baseURL", s("  http://localhost:8080/api/v4/ "), baseURL,
         s("  http://localhost:8080/api/v4/ ")},
        {"configuration.baseURL", 42, baseURL, QString::fromUtf8(build::defaultBaseURL)},
        {"configuration.watchedProjectIDs", QStringList{s("p-1")}, watched, QStringList()},
        {"configuration.watchedProjectIDs", QByteArray(R"(["p-2","p-1","p-2"])"), watched,
         QStringList{s("p-1"), s("p-2")}},
        {"configuration.watchedProjectIDs", QByteArray(R"(["p-1",2])"), watched, QStringList()},
        {"configuration.watchedProjectIDs", QByteArray(R"({"p-1":"x"})"), watched, QStringList()},
        {"configuration.watchedProjectIDs", QByteArray("not json"), watched, QStringList()},
        {"configuration.watchedProjectIDs", s(R"(["p-1"])"), watched, QStringList()},
        {"dashboard.pinnedProjectIDs", QByteArray(R"(["b","a","b"])"), pinned, QStringList{s("b"), s("a"), s("b")}},
        {"dashboard.pinnedProjectIDs", QStringList{s("a")}, pinned, QStringList()},
        {"dashboard.preferredMetricKeys", QByteArray(R"({"p-1":"mrr"})"), metrics, QVariantMap{{s("p-1"), s("mrr")}}},
        {"dashboard.preferredMetricKeys", QByteArray(R"({"p-1":"mrr","p-2":null})"), metrics, QVariantMap()},
        {"dashboard.preferredMetricKeys", QByteArray(R"(["mrr"])"), metrics, QVariantMap()},
        {"dashboard.preferredMetricKeys", QVariantMap{{s("p-1"), s("mrr")}}, metrics, QVariantMap()},
    };

    for (const Case& c : cases) {
        MemorySettingsStore store;
        if (c.stored.isValid()) {
            store.setObject(QString::fromUtf8(c.key), c.stored);
        }
        const QVariant actual = c.field(AppPreferences::load(store));
        // The message gives the stored type as well as the text, since the text alone can be
        // ambiguous: for notificationsEnabled the boolean true reads as true, but the string true
        // reads as false.
        EXPECT_EQ(actual, c.expected) << c.key << " holding " << c.stored.toString().toStdString() << " ("
                                      << (c.stored.isValid() ? c.stored.typeName() : "nothing") << ") read as "
                                      << actual.toString().toStdString();
    }
}

// A refused value costs only its own field. If load gave up at the first bad entry, the remaining
// fields would come back as defaults and the comparison with the whole expected record would fail.
TEST(AppPreferences, OneBadValueLeavesTheOthersAsStored)
{
    MemorySettingsStore store;
    changedEverywhere().save(store);
    // 99 lies beyond hour 23 and the bare text below is not JSON bytes, so these two fields alone
    // return to 22 and to an empty set.
    store.setObject(s("notifications.quietHoursStart"), 99);
    store.setObject(s("configuration.watchedProjectIDs"), s("p-1"));

    AppPreferences expected = changedEverywhere();
    expected.quietHoursStart = 22;
    expected.watchedProjectIDs.clear();
    EXPECT_EQ(AppPreferences::load(store), expected);
}

TEST(AppPreferences, SaveThenLoadGivesAnEqualRecordThroughTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(s("settings.json"));
    const AppPreferences original = changedEverywhere();
    {
        // The inner block destroys this store before another is opened on the same path, so the
        // second one has to get the values from the file.
        FileSettingsStore store(path);
        original.save(store);
    }
    // save() makes the record lasting on its own: a store opened afterwards sees all of it.
    EXPECT_EQ(AppPreferences::load(FileSettingsStore(path)), original);

    MemorySettingsStore memory;
    original.save(memory);
    // One key for each of the 19 fields that changedEverywhere sets; a new stored preference
    // changes this count.
    EXPECT_EQ(memory.keys().size(), 19);
    EXPECT_EQ(AppPreferences::load(memory), original);
}

// Pins the exact bytes that save writes. Sorting makes equal sets give equal bytes whatever their
// iteration order, while the order of a list carries meaning and is kept.
TEST(AppPreferences, SetsAreWrittenSortedAndListsInTheirOrder)
{
    MemorySettingsStore store;
    // The duplicate p-2 disappears on the way through the record. The ids are sorted by character
    // and not by number, so p-10 lands between p-1 and p-2.
    store.setObject(s("configuration.watchedProjectIDs"), QByteArray(R"(["p-2","p-10","p-1","p-2"])"));
    AppPreferences preferences = AppPreferences::load(store);
    preferences.pinnedProjectIDs = {s("z"), s("a"), s("m")};
    preferences.projectOrder = {s("b"), s("a"), s("b")};
    preferences.disabledNotificationGroups = {s("work"), s("Money"), s("money")};
    preferences.preferredMetricKeys = {{s("p-2"), s("signups")}, {s("p-1"), s("mrr")}};
    preferences.save(store);

    EXPECT_EQ(store.object(s("configuration.watchedProjectIDs")), QVariant(QByteArray(R"(["p-1","p-10","p-2"])")));
    EXPECT_EQ(store.object(s("notifications.disabledGroups")), QVariant(QByteArray(R"(["Money","money","work"])")));
    // An empty set is written as an empty array, so its key still exists in the store.
    EXPECT_EQ(store.object(s("notifications.mutedProjectIDs")), QVariant(QByteArray("[]")));
    EXPECT_EQ(store.object(s("dashboard.pinnedProjectIDs")), QVariant(QByteArray(R"(["z","a","m"])")));
    EXPECT_EQ(store.object(s("dashboard.projectOrder")), QVariant(QByteArray(R"(["b","a","b"])")));
    EXPECT_EQ(store.object(s("dashboard.preferredMetricKeys")),
              QVariant(QByteArray(R"({"p-1":"mrr","p-2":"signups"})")));
    // Scalars keep their own types in the store.
    EXPECT_EQ(store.object(s("configuration.refreshInterval")).typeId(), QMetaType::Double);
    EXPECT_EQ(store.object(s("notifications.quietHoursStart")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(store.object(s("configuration.watchAllProjects")).typeId(), QMetaType::Bool);
}

// The range checks belong to load and not to save, so a field set to an unknown value in memory
// reaches the store and turns into its default only at the next load.
TEST(AppPreferences, OutOfRangeFieldsSaveAsTheyAreAndReadBackAsDefaults)
{
    AppPreferences preferences = changedEverywhere();
    preferences.refreshInterval = 120;
    preferences.dashboardRange = s("1y");
    preferences.menuBarDisplay = s("alerts");
    preferences.digestHour = 24;

    MemorySettingsStore store;
    preferences.save(store);
    EXPECT_EQ(store.object(s("dashboard.range")), QVariant(s("1y")));

    AppPreferences expected = changedEverywhere();
    expected.refreshInterval = 300;
    expected.dashboardRange = s("30d");
    expected.menuBarDisplay = s("live");
    expected.digestHour = 8;
    EXPECT_EQ(AppPreferences::load(store), expected);
}

TEST(AppPreferences, EqualityComparesSetsAsSetsAndListsInOrder)
{
    AppPreferences first = changedEverywhere();
    AppPreferences second = changedEverywhere();
    second.watchedProjectIDs = {s("p-1"), s("p-2")};
    EXPECT_EQ(first, second);

    // The same three elements with the same duplicate as p-3, p-1, p-3, so only the order can make
    // the records differ.
    second.projectOrder = {s("p-1"), s("p-3"), s("p-3")};
    EXPECT_NE(first, second);

    // Resets the changed order; otherwise the records would stay unequal and the next check could
    // not hold.
    second = changedEverywhere();
    second.refreshInterval = 1800.0;
    EXPECT_EQ(first, second);
    second.digestHour = 7;
    EXPECT_NE(first, second);
}

// save answers with a message on failure and with nullopt on success. The test makes the path
// unwritable, checks the message, clears the obstacle and saves again through the same store
// object, which must not remain stuck in its failed state.
TEST(AppPreferences, ASaveThatCannotBeWrittenSaysWhyAndALaterOneThatCanSucceeds)
{
    QTemporaryDir dir;
    // A file where the settings folder should be: even root cannot write beneath it.
    const QString folder = dir.filePath(s("config"));
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const QString path = folder + s("/settings.json");
    FileSettingsStore store(path);
    const std::optional<QString> failure = changedEverywhere().save(store);
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, s("the file ") + path + s(" could not be written"));

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(changedEverywhere().save(store), std::nullopt);
    EXPECT_EQ(AppPreferences::load(FileSettingsStore(path)), changedEverywhere());

    MemorySettingsStore memory;
    EXPECT_EQ(AppPreferences().save(memory), std::nullopt);
}
