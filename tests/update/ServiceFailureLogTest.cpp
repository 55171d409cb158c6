// The log lines of failed service reads, through the real model, its live store, its live-data loader
// and the update check, against a service that echoes each request's headers into its errors.
#include "app/AppModelFixture.h"
#include "core/BuildConfig.h"
#include "support/CapturingLog.h"
#include "update/UpdateController.h"

#include <QLoggingCategory>
#include <functional>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

const QString token = u"hx-7Qm2Lr9TzW4kPa"_s;
const QByteArray manifestPath = "/downloads/Pelorin-Helper-Linux.json";

// What a proxy or service that repeats the request's headers answers: every header, under each key
// of the service's error envelope, with `status`.
ScriptedServer::Handler echoing(int status)
{
    return [status](const ScriptedRequest& request) {
        QString headers;
        for (const auto& [name, value] : request.headers) {
            headers += QString::fromUtf8(name + ": " + value + "\n");
        }
        const QString said = u"upstream said "_s + headers;
        return ScriptedResponse::json(
            json(QJsonObject{{u"message"_s, said}, {u"detailed_error"_s, said}, {u"id"_s, said}}), status);
    };
}

// The headers of the request to `path` (those named `only`, when given), as a proxy or service that
// repeats them would say them.
QString echoOf(const ScriptedServer& server, const QByteArray& path, const QByteArray& only = {})
{
    QString headers;
    for (const ScriptedRequest& request : server.requests()) {
        if (request.rawPath == path) {
            for (const auto& [name, value] : request.headers) {
                if (only.isEmpty() || name.compare(only, Qt::CaseInsensitive) == 0) {
                    headers += QString::fromUtf8(name + ": " + value + " ");
                }
            }
        }
    }
    return u"upstream said "_s + headers;
}

const QString realtimeHello =
    uR"({"v":1,"type":"hello","protocol":"pelorin.realtime.v1","connection_id":"c1",)"
    uR"("capabilities":["coalesced_ranges"],"required_capabilities":["coalesced_ranges"],)"
    uR"("scopes":[{"scope":"user","resume_status":"available","hints":["pelorin_portfolio_kpis_updated"]},)"
    uR"({"scope":"project","resume_status":"available","hints":["live_traffic"]}],)"
    uR"("limits":{"max_subscriptions":10},"heartbeat_ms":600000})"_s;

class ServiceFailureLog : public AppModelFixture
{
protected:
    ServiceFailureLog()
    {
        // Every category at debug, as QT_LOGGING_RULES="pelorin.*.debug=true" sets it.
        QLoggingCategory::setFilterRules(u"pelorin.*.debug=true"_s);
        tokens.state->stored = token;
    }
    ~ServiceFailureLog() override { QLoggingCategory::setFilterRules(QString()); }

    bool logged(const QString& line) const { return everything.messages().contains(line); }

    // Every category's lines, as the system log gets them.
    CapturingLog everything;
};

} // namespace

TEST_F(ServiceFailureLog, EachFailureNamesWhatStatusAndHostAndNothingTheServerWrote)
{
    server.routeHandler("GET", liveDataPath, echoing(502));
    server.routeHandler("POST", batchPath, echoing(503));
    server.routeHandler("GET", todayPath, echoing(500));
    server.routeHandler("GET", activityPath, echoing(429));
    server.routeHandler("GET", notesPath, echoing(400));
    server.routeHandler("GET", workPath("p1"), echoing(404));
    server.routeHandler("GET", manifestPath, echoing(500));
    server.routeUpgrade(realtimePath, [](const ScriptedRequest& request) { return echoing(503)(request); });

    const QString host = server.baseURL().host();
    const QStringList expected{
        u"live data of project p1 failed after 3 attempts: HTTP 502, host "_s + host,
        u"the live read failed: HTTP 503, host "_s + host,
        u"the today read failed: HTTP 500, host "_s + host,
        u"the activity read failed: HTTP 429, host "_s + host,
        u"the notes read failed: HTTP 400, host "_s + host,
        u"the work read failed: an invalid response, host "_s + host,
    };
    makeModel();
    model->start();
    EXPECT_TRUE(driveUntil(
        [&] {
            return !model->isRefreshing() &&
                   std::all_of(expected.cbegin(), expected.cend(), [&](const QString& line) { return logged(line); });
        },
        200))
        << everything.messages().join(u'\n').toStdString();

    UpdateController update(*model, time, time, opener, wake);
    runTask(update.checkForUpdate(time.now()));
    EXPECT_TRUE(logged(u"update check failed: unreadable release information (HTTP 500), host "_s + host));

    server.routeHandler("GET", projectsPath, echoing(503));
    EXPECT_TRUE(run(model->refresh()));
    EXPECT_TRUE(logged(u"refresh failed: HTTP 503, host "_s + host));

    const QStringList lines = everything.messages();
    for (const QString& secret : {token, u"Authorization"_s, u"Bearer"_s, u"upstream said"_s}) {
        EXPECT_TRUE(lines.filter(secret, Qt::CaseInsensitive).isEmpty()) << secret.toStdString() << " in:\n"
                                                                         << lines.join(u'\n').toStdString();
    }
}

// Texts of the service's that the app reads as data and mentions in the log: a realtime error's code
// and a newer release's version. The log gives them only in the app's own words.
TEST_F(ServiceFailureLog, TheServicesCodesAndVersionsAreLoggedInTheAppsOwnWords)
{
    struct Row
    {
        const char* name;
        // Makes the service say what the request carried where the row's text goes.
        std::function<void()> provoke;
        QString logged;
    };
    const QList<Row> rows = {
        {"a realtime error's code",
         [this] {
             ASSERT_TRUE(server.waitForWebSockets(1));
             server.sendText(0, realtimeHello);
             const QJsonObject error{{u"v"_s, 1},
                                     {u"type"_s, u"error"_s},
                                     {u"code"_s, echoOf(server, realtimePath)},
                                     {u"retryable"_s, true}};
             server.sendText(0, QString::fromUtf8(json(error)));
         },
         u"realtime closed: unknown code"_s},
        {"a newer release's version",
         [this] {
             const QJsonObject manifest{
                 {u"bundle_id"_s, QString::fromLatin1(build::appID)},
                 // What follows the numbers has no dot, so the version reads as 9.0.0.
                 {u"version"_s, u"9.0.0-"_s + echoOf(server, projectsPath, "Authorization")},
                 {u"zip"_s, QJsonObject{{u"file"_s, u"Pelorin-Helper-9.0.0.zip"_s}, {u"sha256"_s, u"00"_s}}}};
             server.route("GET", manifestPath, ScriptedResponse::json(json(manifest)));
             UpdateController update(*model, time, time, opener, wake);
             runTask(update.checkForUpdate(time.now()));
         },
         u"version 9.0.0 is available"_s},
    };
    server.acceptUpgrades(realtimePath);
    makeModel();
    model->start();
    waitForIdle();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.provoke();
        EXPECT_TRUE(driveUntil([&] { return logged(row.logged); }, 20))
            << everything.messages().join(u'\n').toStdString();
    }
    const QStringList lines = everything.messages();
    for (const QString& secret : {token, u"Authorization"_s, u"Bearer"_s, u"upstream said"_s}) {
        EXPECT_TRUE(lines.filter(secret, Qt::CaseInsensitive).isEmpty()) << secret.toStdString() << " in:\n"
                                                                         << lines.join(u'\n').toStdString();
    }
}
