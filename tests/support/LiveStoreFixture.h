#pragma once

#include "client/PelorinAPIClient.h"
#include "client/PelorinAPIError.h"
#include "live/LiveStore.h"
#include "live/RealtimeConnection.h"
#include "live/RealtimeEvent.h"
#include "platform/WakeMonitor.h"
#include "support/AsyncTest.h"
#include "support/CapturingLog.h"
#include "support/LiveServiceScripts.h"
#include "support/ScriptedServer.h"
#include "support/VirtualTime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace pelorin::test {

// A store on a real service client that talks to the scripted loopback server. The store's clock
// and timers are virtual; the client's time-outs and the connection's retries run on a second
// virtual time that never moves, so neither fires by itself. The connection's request maker fails,
// so no socket is opened: tests report the link's states and events through its handlers.
class LiveStoreFixture : public ::testing::Test
{
protected:
    ScriptedServer server;
    VirtualTime time{noon + 30 * second};
    VirtualTime frozen;
    // The store's wall clock; `time` unless a test steps the wall clock on its own.
    Clock* wallClock = &time;
    // The live store's lines (its link's and its reads').
    CapturingLog log{{QStringLiteral("pelorin.live"), QStringLiteral("pelorin.live.realtime")}};
    WakeMonitor wake;
    bool offline = false;
    QMap<QString, int> online;
    std::shared_ptr<PelorinAPIClient> client;
    RealtimeConnection* connection = nullptr;
    std::unique_ptr<LiveStore> store;

    QList<QList<ActivityEvent>> newActivity;
    QStringList reportedCursors;
    QList<QList<WorkItem>> newWork;
    QList<QList<NimbraNote>> newNotes;

    LiveStoreFixture()
    {
        client = std::make_shared<PelorinAPIClient>(
            APIClientConfiguration{server.baseURL().toString(), QStringLiteral("secret-token")}, frozen);
        makeStore();

        server.routeHandler("POST", batchPath,
                            [this](const ScriptedRequest& request) { return liveAnswer(request, online); });
        server.route("GET", todayPath, todayAnswer(noon));
        server.route("GET", activityPath, activityPage({}, QString()));
        server.route("GET", notesPath, notesPage({}));
        for (const char* project : {"p1", "p2", "p3"}) {
            server.route("GET", workPath(project), workPage({}));
        }
    }

    ~LiveStoreFixture() override
    {
        dropStore();
        client.reset();
        drainEvents();
    }

    void makeStore()
    {
        auto link = std::make_unique<RealtimeConnection>(
            LiveStore::wantedHints(),
            []() -> RealtimeConnection::Request { throw PelorinAPIError(PelorinAPIError::Kind::invalidResponse); },
            frozen, frozen);
        connection = link.get();
        LiveStore::Environment environment;
        environment.clock = wallClock;
        environment.timers = &time;
        environment.isOffline = [this] { return offline; };
        environment.wakeMonitor = &wake;
        store = std::make_unique<LiveStore>(client, QStringLiteral("u1"), std::move(link), environment);
        installCallbacks();
    }

    void dropStore()
    {
        if (store) {
            store->stop();
        }
        server.releaseAll();
        store.reset();
        connection = nullptr;
        drainEvents();
    }

    struct Outcome
    {
        bool done = false;
        std::exception_ptr failure;
    };

    // Runs a decision to its end on the event loop and keeps how it ended.
    std::shared_ptr<Outcome> perform(WorkAction action, WorkItem item)
    {
        auto outcome = std::make_shared<Outcome>();
        capture(store->perform(action, std::move(item)), outcome);
        EXPECT_TRUE(waitUntil([&] { return outcome->done; })) << "the decision did not end";
        return outcome;
    }

    static QCoro::Task<void> capture(QCoro::Task<void> task, std::shared_ptr<Outcome> outcome)
    {
        try {
            co_await task;
        } catch (...) {
            outcome->failure = std::current_exception();
        }
        outcome->done = true;
    }

    void installCallbacks()
    {
        store->onNewActivity = [this](const QList<ActivityEvent>& events) { newActivity.append(events); };
        store->onActivityCursor = [this](const QString& cursor) { reportedCursors.append(cursor); };
        store->onNewWork = [this](const QList<WorkItem>& items) { newWork.append(items); };
        store->onNewNotes = [this](const QList<NimbraNote>& notes) { newNotes.append(notes); };
    }

    // Lets every read that can run now run to its end (real loopback I/O; virtual time stands still).
    void settle()
    {
        for (int round = 0; round < 50; ++round) {
            drainEvents();
            if (store->runningReads().isEmpty()) {
                return;
            }
            ASSERT_TRUE(waitUntil([this] { return store->runningReads().isEmpty(); })) << "a read did not end";
        }
    }

    // Moves virtual time on, letting the reads that fall due on the way finish before time moves further.
    void advance(qint64 milliseconds)
    {
        const qint64 target = time.nowMilliseconds() + milliseconds;
        settle();
        while (time.nextDue() != -1 && time.nextDue() <= target) {
            time.advanceTo(time.nextDue());
            settle();
        }
        time.advanceTo(target);
        settle();
    }

    void advanceTo(qint64 milliseconds) { advance(milliseconds - time.nowMilliseconds()); }

    void startAndSettle(QList<QString> projectIDs = {QStringLiteral("p1")})
    {
        store->start(std::move(projectIDs));
        settle();
    }

    void emitEvent(RealtimeEvent event)
    {
        ASSERT_TRUE(connection->onEvent);
        connection->onEvent(event);
    }

    void setState(const RealtimeConnection::State& state)
    {
        ASSERT_TRUE(connection->onStateChange);
        connection->onStateChange(state);
    }

    int requests(const QByteArray& method, const QByteArray& path) const
    {
        return int(server.requestsTo(method, path).size());
    }

    // Board requests only: one per live read, whatever backfill followed.
    int liveReads() const
    {
        int count = 0;
        for (const auto& request : server.requestsTo("POST", batchPath)) {
            count += isBoardRequest(request) ? 1 : 0;
        }
        return count;
    }

    // How many reads of each kind the server has seen so far.
    QMap<LiveStore::Read, int> readCounts() const
    {
        int work = 0;
        for (const char* project : {"p1", "p2", "p3"}) {
            work += requests("GET", workPath(project));
        }
        return {{LiveStore::Read::live, liveReads()},
                {LiveStore::Read::today, requests("GET", todayPath)},
                {LiveStore::Read::activity, requests("GET", activityPath)},
                {LiveStore::Read::notes, requests("GET", notesPath)},
                {LiveStore::Read::work, work}};
    }

    // The kinds read since `before`.
    QSet<LiveStore::Read> readSince(const QMap<LiveStore::Read, int>& before) const
    {
        QSet<LiveStore::Read> read;
        const auto now = readCounts();
        for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
            if (it.value() != before.value(it.key())) {
                read.insert(it.key());
            }
        }
        return read;
    }
};

} // namespace pelorin::test
