// The log lines of failed service reads, through the real model, its live store, its live-data loader
// and the update check, against a service that echoes each request's headers into its errors.
#include "app/AppModelFixture.h"
#include "support/CapturingLog.h"
#include "update/UpdateController.h"

#include <QLoggingCategory>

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
