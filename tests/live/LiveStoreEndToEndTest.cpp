#include "support/LiveStoreFixture.h"

#include <QJsonDocument>

using namespace pelorin;
using namespace pelorin::test;

namespace {

using Read = LiveStore::Read;

const QSet<Read> allFive{Read::live, Read::today, Read::activity, Read::notes, Read::work};

// A greeting whose heartbeat is long enough that the watchdog never fires while the test moves time.
QString hello()
{
    return QStringLiteral(
        R"({"v":1,"type":"hello","protocol":"pelorin.realtime.v1","connection_id":"c1",)"
        R"("capabilities":["coalesced_ranges"],"required_capabilities":["coalesced_ranges"],)"
        R"("scopes":[{"scope":"user","resume_status":"available","hints":["pelorin_portfolio_kpis_updated"]},)"
        R"({"scope":"project","resume_status":"available","hints":["live_traffic"]}],)"
        R"("limits":{"max_subscriptions":10},"heartbeat_ms":600000})");
}

// The confirmation of one subscribe frame, starting the stream afresh at revision 10.
QString subscribed(const QJsonObject& subscribe)
{
    QJsonObject answer{
        {QStringLiteral("v"), 1},
        {QStringLiteral("type"), QStringLiteral("subscribed")},
        {QStringLiteral("request_id"), subscribe.value(QStringLiteral("request_id"))},
        {QStringLiteral("subscription_id"), subscribe.value(QStringLiteral("subscription_id"))},
        {QStringLiteral("stream"), subscribe.value(QStringLiteral("stream"))},
        {QStringLiteral("authorization_binding"), QStringLiteral("b1")},
        {QStringLiteral("resume_status"), QStringLiteral("fresh")},
        {QStringLiteral("head"), QJsonObject{{QStringLiteral("generation"), QStringLiteral("g")},
                                             {QStringLiteral("revision"), QStringLiteral("10")}}},
    };
    return QString::fromUtf8(json(answer));
}

QString change(const QJsonObject& subscribe, const QString& collection)
{
    QJsonObject answer{
        {QStringLiteral("v"), 1},
        {QStringLiteral("type"), QStringLiteral("change")},
        {QStringLiteral("subscription_id"), subscribe.value(QStringLiteral("subscription_id"))},
        {QStringLiteral("authorization_binding"), QStringLiteral("b1")},
        {QStringLiteral("durability"), QStringLiteral("durable")},
        {QStringLiteral("stream"), subscribe.value(QStringLiteral("stream"))},
        {QStringLiteral("cursor"), QJsonObject{{QStringLiteral("generation"), QStringLiteral("g")},
                                               {QStringLiteral("revision"), QStringLiteral("11")}}},
        {QStringLiteral("payload_version"), 1},
        {QStringLiteral("payload"), QJsonObject{{QStringLiteral("from_revision"), QStringLiteral("11")},
                                                {QStringLiteral("through_revision"), QStringLiteral("11")},
                                                {QStringLiteral("changed_collections"), QJsonArray{collection}}}},
    };
    return QString::fromUtf8(json(answer));
}

} // namespace

// The store as the app builds it: its own realtime connection, over a real WebSocket to the loopback peer.
TEST_F(LiveStoreFixture, TheGreetingAndTheSubscriptionsLeadToTheReads)
{
    dropStore();
    server.setSupportedSubprotocols({PelorinAPIClient::realtimeSubprotocol()});
    LiveStore::Environment environment;
    environment.clock = &time;
    environment.timers = &time;
    environment.isOffline = [] { return false; };
    environment.wakeMonitor = &wake;
    store = LiveStore::make(client, QStringLiteral("u1"), environment);
    installCallbacks();

    store->start({QStringLiteral("p1")});
    settle();
    EXPECT_EQ(readSince({}), allFive) << "start reads everything once";
    EXPECT_EQ(store->link(), LiveStore::Link::connecting());
    ASSERT_TRUE(server.waitForWebSockets(1));
    EXPECT_EQ(server.webSocketRequest(0).rawPath, QByteArray("/api/v4/realtime/websocket"));
    EXPECT_EQ(server.webSocketRequest(0).header("Authorization"), QByteArray("Bearer secret-token"));
    advance(11 * second); // past every gap, inside the greeting's 15 s

    // The greeting: the link is live, and every kind is read again.
    auto before = readCounts();
    server.sendText(0, hello());
    ASSERT_TRUE(waitUntil([this] { return store->link() == LiveStore::Link::live(); }));
    settle();
    EXPECT_EQ(readSince(before), allFive);

    // The user's stream and the project's are subscribed with the hints the store wants.
    ASSERT_TRUE(server.waitForFrames(0, 2));
    QList<QJsonObject> subscribes;
    for (const auto& frame : server.receivedFrames(0)) {
        subscribes.append(QJsonDocument::fromJson(frame.data).object());
    }
    ASSERT_EQ(subscribes.size(), 2);
    EXPECT_EQ(subscribes[0].value(QStringLiteral("stream")).toObject().value(QStringLiteral("scope")),
              QStringLiteral("user"));
    EXPECT_EQ(subscribes[1].value(QStringLiteral("stream")).toObject().value(QStringLiteral("id")),
              QStringLiteral("p1"));
    EXPECT_EQ(subscribes[1].value(QStringLiteral("hints")).toArray(), QJsonArray{QStringLiteral("live_traffic")});

    // Both streams start afresh: the project's reload calls for all five reads.
    advance(11 * second);
    before = readCounts();
    server.sendText(0, subscribed(subscribes[0]));
    server.sendText(0, subscribed(subscribes[1]));
    EXPECT_TRUE(waitUntil([&] { return readSince(before) == allFive; }));
    settle();

    // A change of the project's work queue reads work, and nothing else.
    before = readCounts();
    server.sendText(0, change(subscribes[1], QStringLiteral("action_queue")));
    ASSERT_TRUE(waitUntil([this] { return store->pendingReads().contains(Read::work); }));
    advance(6 * second);
    EXPECT_EQ(readSince(before), QSet<Read>{Read::work});

    store->stop();
    EXPECT_EQ(store->link(), LiveStore::Link::stopped());
    EXPECT_TRUE(server.waitForWebSocketDisconnected(0));
}
