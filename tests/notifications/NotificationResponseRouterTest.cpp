#include "notifications/NotificationResponseRouter.h"

#include "app/AppNotices.h"
#include "app/AppPreferences.h"
#include "platform/MemorySettingsStore.h"
#include "platform/NotificationCenter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace pelorin;

namespace {

class NotificationResponseRouterTest : public ::testing::Test
{
protected:
    NotificationResponse response(const QString& action, QMap<QString, QString> userInfo)
    {
        return NotificationResponse{action, QStringLiteral("pelorin.x"), QStringLiteral("PELORIN_ACTIVITY"),
                                    std::move(userInfo)};
    }

    MemorySettingsStore store;
    QList<QUrl> opened;
    NotificationResponseRouter router{store, [this](const QUrl& url) { opened.append(url); }};
};

TEST_F(NotificationResponseRouterTest, ApproveAsksTheAppModelOnceWithTheWorkItem)
{
    QSignalSpy approvals(&AppNotices::instance(), &AppNotices::pelorinApproveWork);
    router.route(response(QStringLiteral("PELORIN_APPROVE"), {{QStringLiteral("work_item_id"), QStringLiteral("w7")}}));
    router.route(response(QStringLiteral("PELORIN_APPROVE"), {{QStringLiteral("project_id"), QStringLiteral("p1")}}));
    ASSERT_EQ(approvals.size(), 1);
    EXPECT_EQ(approvals.at(0).at(0).toString(), QStringLiteral("w7"));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(NotificationResponseRouterTest, MuteProjectStoresTheProjectOnceAndKeepsEveryOtherSetting)
{
    AppPreferences before;
    before.baseURL = QStringLiteral("https://board.example");
    before.pinnedProjectIDs = {QStringLiteral("p2"), QStringLiteral("p1")};
    before.mutedNotificationProjectIDs = {QStringLiteral("p0")};
    before.quietHoursEnabled = true;
    before.digestHour = 6;
    before.save(store);
    QSignalSpy changes(&AppNotices::instance(), &AppNotices::pelorinNotificationPreferencesDidChange);

    const auto mute =
        response(QStringLiteral("PELORIN_MUTE_PROJECT"), {{QStringLiteral("project_id"), QStringLiteral("p1")}});
    router.route(mute);
    router.route(mute);

    AppPreferences expected = before;
    expected.mutedNotificationProjectIDs.insert(QStringLiteral("p1"));
    EXPECT_EQ(AppPreferences::load(store), expected);
    const QByteArray stored = store.data(QStringLiteral("notifications.mutedProjectIDs")).value_or(QByteArray());
    EXPECT_EQ(QJsonDocument::fromJson(stored).array().size(), 2) << stored.toStdString();
    EXPECT_EQ(changes.size(), 2);
}

TEST_F(NotificationResponseRouterTest, OpensOnlyWebLinksOnAClickOrOpen)
{
    struct Case
    {
        QString action;
        QString url;
        bool opens;
    };
    const QList<Case> cases{
        {QStringLiteral("default"), QStringLiteral("https://board.example/p/1"), true},
        {QStringLiteral("PELORIN_OPEN"), QStringLiteral("http://localhost:8080/"), true},
        {QStringLiteral("default"), QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("PELORIN_OPEN"), QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("default"), QStringLiteral("not a url at all"), false},
        {QStringLiteral("PELORIN_MUTE_PROJECT"), QStringLiteral("https://board.example/"), false},
        {QStringLiteral("SOMETHING_ELSE"), QStringLiteral("https://board.example/"), false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE((each.action + QLatin1Char(' ') + each.url).toStdString());
        opened.clear();
        router.route(response(each.action, {{QStringLiteral("url"), each.url}}));
        EXPECT_EQ(opened, each.opens ? QList<QUrl>{QUrl(each.url)} : QList<QUrl>{});
    }
    opened.clear();
    router.route(response(QStringLiteral("default"), {}));
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
