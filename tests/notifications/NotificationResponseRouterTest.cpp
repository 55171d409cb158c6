/*
 * Checks what a press on a notification leads to. NotificationResponseRouter::route looks at the
 * action and then at the user info: approve and mute become signals carrying an id, while a click
 * or open hands a link to the callback given at construction. The fixture records those links and
 * signal spies record the rest, so each test can also show that the other path stayed quiet.
 */
#include "notifications/NotificationResponseRouter.h"

#include "platform/NotificationCenter.h"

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

    // Declared before the router, whose callback appends to it, so the list is built first and
    // destroyed last.
    QList<QUrl> opened;
    NotificationResponseRouter router{[this](const QUrl& url) { opened.append(url); }};
};

TEST_F(NotificationResponseRouterTest, ApproveAsksOnceWithTheWorkItem)
{
    // A spy records only what is emitted after it is created, so it has to exist before the first
    // route call.
    QSignalSpy approvals(&router, &NotificationResponseRouter::approveWork);
    router.route(response(QStringLiteral("PELORIN_APPROVE"), {{QStringLiteral("work_item_id"), QStringLiteral("w7")}}));
    // Without a work_item_id there is nothing to approve, so this response emits no signal and the
    // count stays at 1.
    router.route(response(QStringLiteral("PELORIN_APPROVE"), {{QStringLiteral("project_id"), QStringLiteral("p1")}}));
    ASSERT_EQ(approvals.size(), 1);
    EXPECT_EQ(approvals.at(0).at(0).toString(), QStringLiteral("w7"));
    EXPECT_TRUE(opened.isEmpty());
}

// Storing the mute once, with every other setting kept, is the model's (the notification wiring's
// test follows it to the store).
TEST_F(NotificationResponseRouterTest, MuteProjectAsksForTheProjectAtEachPress)
{
    QSignalSpy mutes(&router, &NotificationResponseRouter::muteProject);
    const auto mute =
        response(QStringLiteral("PELORIN_MUTE_PROJECT"), {{QStringLiteral("project_id"), QStringLiteral("p1")}});
    router.route(mute);
    // The router does not merge repeated presses: the same response twice gives two signals.
    router.route(mute);
    router.route(
        response(QStringLiteral("PELORIN_MUTE_PROJECT"), {{QStringLiteral("work_item_id"), QStringLiteral("w1")}}));

    ASSERT_EQ(mutes.size(), 2);
    EXPECT_EQ(mutes.at(0).at(0).toString(), QStringLiteral("p1"));
    EXPECT_EQ(mutes.at(1).at(0).toString(), QStringLiteral("p1"));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(NotificationResponseRouterTest, OpensOnlyWebLinksOnAClickOrOpen)
{
    struct Case
    {
        QString action;
        QString url;
        bool opens;
    };
    // A link opens when both conditions hold: the action is a click or open, and the scheme is
    // http or https. The last two rows carry a good link but the wrong action.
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
        // All cases share one fixture, so a link left from the previous case would fail the next
        // comparison.
        opened.clear();
        router.route(response(each.action, {{QStringLiteral("url"), each.url}}));
        EXPECT_EQ(opened, each.opens ? QList<QUrl>{QUrl(each.url)} : QList<QUrl>{});
    }
    opened.clear();
    // A click without a url entry is ignored, and the callback does not receive an empty link.
    router.route(response(QStringLiteral("default"), {}));
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
