#pragma once

#include "AppModelSessionAccess.h"
#include "app/AppModel.h"
#include "client/PelorinAPIClient.h"
#include "platform/MemorySettingsStore.h"
#include "platform/WakeMonitor.h"
#include "support/AsyncTest.h"
#include "support/CapturingLog.h"
#include "support/FakeNotificationPermission.h"
#include "support/FakeTokenStore.h"
#include "support/LiveServiceScripts.h"
#include "support/RecordingURLOpener.h"
#include "support/ScriptedServer.h"
#include "support/VirtualTime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace pelorin::test {

inline const QByteArray projectsPath = apiPath("projects");
inline const QByteArray portfolioPath = apiPath("portfolio-kpis");
inline const QByteArray liveDataPath = apiPath("control-tower");
inline const QByteArray userPath = QByteArrayLiteral("/api/v4/users/me");
inline const QByteArray realtimePath = QByteArrayLiteral("/api/v4/realtime/websocket");
inline const QByteArray signInStartPath = QByteArrayLiteral("/api/v4/users/login/qr/start");
inline const QByteArray signInStatusPath = QByteArrayLiteral("/api/v4/users/login/qr/status");

inline QJsonObject projectJson(const QString& id, const QString& name)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("slug"), id},
                       {QStringLiteral("status"), QStringLiteral("active")},
                       {QStringLiteral("stage"), QStringLiteral("live")},
                       {QStringLiteral("website_url"), QStringLiteral("https://") + id + QStringLiteral(".example")},
                       {QStringLiteral("default_currency"), QStringLiteral("USD")}};
}

// The projects answer: (id, name) pairs in the service's order.
inline ScriptedResponse projectsAnswer(const QList<std::pair<QString, QString>>& projects)
{
    QJsonArray array;
    for (const auto& [id, name] : projects) {
        array.append(projectJson(id, name));
    }
    return ScriptedResponse::json(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// A portfolio of the given projects whose rows are all built; `missCount` adds the portfolio's own
// read model with that many misses.
inline ScriptedResponse portfolioAnswer(const QStringList& projectIDs, std::optional<int> missCount = std::nullopt,
                                        const QString& range = QStringLiteral("30d"))
{
    QJsonArray rows;
    for (const QString& id : projectIDs) {
        rows.append(QJsonObject{
            {QStringLiteral("project_id"), id},
            {QStringLiteral("metrics"), QJsonArray()},
            {QStringLiteral("read_model"),
             QJsonObject{{QStringLiteral("stale"), false}, {QStringLiteral("built_at"), noon}}},
        });
    }
    QJsonObject portfolio{
        {QStringLiteral("schema_version"), QStringLiteral("1")},
        {QStringLiteral("as_of"), noon},
        {QStringLiteral("range"), QJsonObject{{QStringLiteral("key"), range},
                                              {QStringLiteral("start_at"), noon - 30 * 24 * 60 * minute},
                                              {QStringLiteral("end_at"), noon}}},
        {QStringLiteral("projects"), rows},
    };
    if (missCount) {
        portfolio.insert(QStringLiteral("read_model"), QJsonObject{{QStringLiteral("hit_count"), 1},
                                                                   {QStringLiteral("miss_count"), *missCount},
                                                                   {QStringLiteral("stale"), false}});
    }
    return ScriptedResponse::json(json(portfolio));
}

inline ScriptedResponse userAnswer(const QString& id)
{
    return ScriptedResponse::json(json(QJsonObject{{QStringLiteral("id"), id}}));
}

// A memory store that counts the writes of each key, and whose sync() fails with `syncFailure`.
class CountingSettingsStore final : public SettingsStore
{
public:
    QMap<QString, int> writes;
    std::optional<QString> syncFailure;

    std::optional<QString> sync() override { return syncFailure; }

    QVariant object(const QString& key) const override { return m_values.object(key); }
    void setObject(const QString& key, const QVariant& value) override
    {
        ++writes[key];
        m_values.setObject(key, value);
    }
    void remove(const QString& key) override { m_values.remove(key); }

private:
    MemorySettingsStore m_values;
};

// An app model on real HTTP and WebSocket against the scripted server, with virtual time, a memory
// settings store, a fake token store, a recording link opener and a permission double. The service
// clients' time-outs run on a time that never moves.
class AppModelFixture : public ::testing::Test
{
protected:
    ScriptedServer server;
    VirtualTime time{noon + 5 * second};
    VirtualTime frozen;
    CountingSettingsStore settings;
    FakeTokenStore tokens;
    RecordingURLOpener opener;
    FakeNotificationPermission permission;
    WakeMonitor wake;
    // The live store's lines (its link's and its reads').
    CapturingLog log{{QStringLiteral("pelorin.live"), QStringLiteral("pelorin.live.realtime")}};
    std::unique_ptr<AppModel> model;

    AppModelFixture()
    {
        server.setSupportedSubprotocols({PelorinAPIClient::realtimeSubprotocol()});
        serveDashboard({{QStringLiteral("p1"), QStringLiteral("Alpha")}});
        server.route("GET", userPath, userAnswer(QStringLiteral("u1")));
        server.route("GET", liveDataPath, ScriptedResponse::json("{}"));
        server.routeHandler("POST", batchPath, [](const ScriptedRequest& request) { return liveAnswer(request, {}); });
        server.route("GET", todayPath, todayAnswer(noon));
        server.route("GET", activityPath, activityPage({}, QString()));
        server.route("GET", notesPath, notesPage({}));
        server.setFallback([](const ScriptedRequest& request) {
            // Work pages of any project: nothing waiting.
            if (request.rawPath.endsWith("/action-queue/page")) {
                return workPage({});
            }
            return ScriptedResponse::empty(404);
        });
        tokens.state->stored = QStringLiteral("secret-token");
    }

    ~AppModelFixture() override
    {
        tokens.release();
        server.releaseAll();
        drainEvents();
        // Let the reads still on the wire end first, so no coroutine is left waiting on a reply
        // when the model and the server go away.
        if (model && model->liveStore()) {
            LiveStore* store = model->liveStore();
            store->stop();
            waitUntil([store] { return store->runningReads().isEmpty(); }, 2000);
        }
        waitUntil([this] { return quiet(); }, 2000);
        model.reset();
        drainEvents();
        drainEvents();
    }

    // Every request the server saw has been answered or given up by its client.
    bool quiet() const
    {
        const QList<ScriptedRequest> requests = server.requests();
        return std::all_of(requests.cbegin(), requests.cend(), [](const ScriptedRequest& request) {
            return request.answered || request.abandoned || request.dropped;
        });
    }

    // Projects in the service's order, and a built portfolio of them.
    void serveDashboard(const QList<std::pair<QString, QString>>& projects)
    {
        QStringList ids;
        for (const auto& project : projects) {
            ids.append(project.first);
        }
        server.route("GET", projectsPath, projectsAnswer(projects));
        server.route("GET", portfolioPath, portfolioAnswer(ids));
    }

    AppPreferences preferences() const
    {
        AppPreferences preferences;
        preferences.baseURL = server.baseURL().toString();
        return preferences;
    }

    AppModel::Environment environment()
    {
        AppModel::Environment environment{.settings = settings};
        environment.clock = &time;
        environment.timers = &time;
        environment.clientTimers = &frozen;
        environment.tokenStore = &tokens;
        environment.urlOpener = &opener;
        environment.notificationPermission = &permission;
        environment.wakeMonitor = &wake;
        environment.liveStore.isOffline = [] { return false; };
        return environment;
    }

    AppModel& makeModel(std::optional<AppPreferences> stored = std::nullopt)
    {
        model = std::make_unique<AppModel>(stored ? *stored : preferences(), environment());
        return *model;
    }

    // Builds the model, starts it and waits for the first pass, its live store and its live reads.
    AppModel& startModel(std::optional<AppPreferences> stored = std::nullopt)
    {
        makeModel(std::move(stored));
        model->start();
        waitForIdle();
        return *model;
    }

    // Waits (real time, bounded: loopback I/O) until the token is read and no pass runs.
    void waitForIdle()
    {
        EXPECT_TRUE(waitUntil([this] {
            return !AppModelSessionAccess::session(*model).isReadingToken() && !model->isRefreshing();
        })) << "the model did not settle";
        drainEvents();
    }

    template <class T> struct Outcome
    {
        bool done = false;
        std::optional<T> value;
    };

    static QCoro::Task<void> captureInto(QCoro::Task<bool> task, std::shared_ptr<Outcome<bool>> outcome)
    {
        const bool value = co_await task;
        outcome->value = value;
        outcome->done = true;
    }

    static QCoro::Task<void> captureInto(QCoro::Task<void> task, std::shared_ptr<Outcome<bool>> outcome)
    {
        co_await task;
        outcome->value = true;
        outcome->done = true;
    }

    // Starts an operation and lets the test go on while it runs.
    template <class T> std::shared_ptr<Outcome<bool>> begin(QCoro::Task<T> task)
    {
        auto outcome = std::make_shared<Outcome<bool>>();
        captureInto(std::move(task), outcome);
        return outcome;
    }

    bool finish(const std::shared_ptr<Outcome<bool>>& outcome)
    {
        EXPECT_TRUE(waitUntil([&] { return outcome->done; })) << "the operation did not end";
        drainEvents();
        return outcome->value.value_or(false);
    }

    // Runs an operation to its end (loopback I/O only; no virtual time passes).
    template <class T> bool run(QCoro::Task<T> task) { return finish(begin(std::move(task))); }

    // Waits for `done`, moving virtual time on to the next timer whenever nothing else happens for
    // a moment (retry waits of the live reads).
    bool driveUntil(const std::function<bool()>& done, int steps = 40)
    {
        for (int step = 0; step < steps; ++step) {
            if (waitUntil(done, 250)) {
                return true;
            }
            const qint64 due = time.nextDue();
            if (due < 0) {
                return waitUntil(done, 250);
            }
            time.advanceTo(std::max(due, time.nowMilliseconds()));
        }
        return done();
    }

    int count(const QByteArray& method, const QByteArray& path) const
    {
        return int(server.requestsTo(method, path).size());
    }

    // Requests to the service's API: the update check reads the release manifest beside it, with
    // no token, whenever the notification ticker first runs.
    int apiRequestCount() const
    {
        int count = 0;
        for (int i = 0; i < server.requestCount(); ++i) {
            count += server.request(i).path.startsWith(QLatin1StringView("/api/")) ? 1 : 0;
        }
        return count;
    }

    QStringList snapshotIDs() const
    {
        QStringList ids;
        if (model->snapshot()) {
            for (const ProjectDashboard& project : model->snapshot()->projects) {
                ids.append(project.id());
            }
        }
        return ids;
    }

    static QStringList ids(const QList<PelorinProject>& projects)
    {
        QStringList ids;
        for (const PelorinProject& project : projects) {
            ids.append(project.id);
        }
        return ids;
    }
};

} // namespace pelorin::test
