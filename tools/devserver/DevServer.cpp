#include "DevServer.h"

#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUuid>
#include <QWebSocket>
#include <algorithm>
#include <cmath>
#include <memory>

namespace pelorin::devserver {

using test::ScriptedRequest;
using test::ScriptedResponse;

namespace {

constexpr qint64 minuteMillis = 60'000;
constexpr qint64 hourMillis = 60 * minuteMillis;
constexpr qint64 heartbeatMillis = 25'000;

QByteArray compact(const QJsonValue& value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

ScriptedResponse jsonAnswer(const QJsonValue& value, int status = 200)
{
    return ScriptedResponse::json(compact(value), status);
}

ScriptedResponse errorAnswer(int status, const QString& code, const QString& message)
{
    return jsonAnswer(QJsonObject{{QStringLiteral("error"),
                                   QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}},
                      status);
}

QJsonValue readFixture(const QString& name)
{
    QFile file(QStringLiteral(":/devserver/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("devserver: fixture %s is missing", qPrintable(name));
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// A stable pseudo-random number in [0, 1) for a key: the same minute always gets the same figure.
double noise(const QString& key, qint64 salt)
{
    const size_t hash = qHash(key, size_t(salt));
    return double(hash % 10'000) / 10'000.0;
}

qint64 minuteStart(qint64 ms)
{
    return ms - ms % minuteMillis;
}

// Page views of one project in one whole minute.
double pageViews(const QString& projectID, int online, qint64 minute)
{
    const double wave = 0.75 + 0.25 * std::sin(double(minute / minuteMillis) / 7.0);
    return std::round((online * 2.5 + 2) * wave * (0.6 + 0.8 * noise(projectID, minute)));
}

} // namespace

DevServer::DevServer(Options options, QObject* parent) : QObject(parent), m_options(options)
{
    // A fresh token each run: nothing that works against this server is built in.
    m_token = QStringLiteral("dev-") + QUuid::createUuid().toString(QUuid::Id128) +
              QString::number(QRandomGenerator::system()->generate64(), 16);
    m_startedAt = now();
    loadFixtures();
    installRoutes();
    m_server.setFallback([this](const ScriptedRequest& request) { return dispatch(request); });

    m_server.setSupportedSubprotocols({QStringLiteral("pelorin.realtime.v1")});
    m_server.routeUpgrade(QByteArray(apiV4) + "/realtime/websocket",
                          [this](const ScriptedRequest& request) -> std::optional<ScriptedResponse> {
                              if (!authorized(request)) {
                                  return errorAnswer(401, QStringLiteral("unauthorized"),
                                                     QStringLiteral("Sign in again."));
                              }
                              return std::nullopt;
                          });
    connect(&m_server, &test::ScriptedServer::webSocketConnected, this, &DevServer::webSocketConnected);
    connect(&m_server, &test::ScriptedServer::frameReceived, this, &DevServer::frameReceived);

    m_heartbeat.setInterval(int(heartbeatMillis));
    connect(&m_heartbeat, &QTimer::timeout, this, &DevServer::heartbeat);
    if (m_options.changes) {
        m_changes.setSingleShot(true);
        connect(&m_changes, &QTimer::timeout, this, &DevServer::somethingHappened);
        m_changes.start(15'000);
    }
}

DevServer::~DevServer() = default;

void DevServer::loadFixtures()
{
    const QJsonArray fixtures = readFixture(QStringLiteral("projects.json")).toArray();
    const int count = m_options.projectCount > 0 ? m_options.projectCount : int(fixtures.size());
    for (int i = 0; i < count; ++i) {
        QJsonObject fixture = fixtures.at(i % fixtures.size()).toObject();
        if (m_options.projectCount > 0) {
            const QString n = QString::number(i + 1);
            fixture.insert(QStringLiteral("id"), QStringLiteral("p-%1").arg(i + 1, 2, 10, QLatin1Char('0')));
            fixture.insert(QStringLiteral("name"),
                           fixture.value(QStringLiteral("name")).toString() + QLatin1Char(' ') + n);
            fixture.insert(QStringLiteral("slug"),
                           fixture.value(QStringLiteral("slug")).toString() + QLatin1Char('-') + n);
        }
        m_projects.append(Project{fixture, fixture.value(QStringLiteral("id")).toString(),
                                  fixture.value(QStringLiteral("online")).toInt()});
    }

    const qint64 t = now();
    const auto known = [this](const QJsonObject& o) {
        return project(o.value(QStringLiteral("project_id")).toString());
    };
    for (const auto& value : readFixture(QStringLiteral("activity.json")).toArray()) {
        QJsonObject event = value.toObject();
        if (!known(event)) {
            continue;
        }
        const qint64 at = t - qint64(event.take(QStringLiteral("minutes_ago")).toDouble() * minuteMillis);
        event.insert(QStringLiteral("id"), QStringLiteral("e-%1").arg(++m_activitySequence));
        event.insert(QStringLiteral("occurred_at"), at);
        event.insert(QStringLiteral("recorded_at"), at);
        m_activity.append(event);
    }
    for (const auto& value : readFixture(QStringLiteral("notes.json")).toArray()) {
        QJsonObject note = value.toObject();
        if (!known(note)) {
            continue;
        }
        const qint64 at = t - qint64(note.take(QStringLiteral("hours_ago")).toDouble() * hourMillis);
        note.insert(QStringLiteral("id"), QStringLiteral("n-%1").arg(m_notes.size() + 1));
        note.insert(QStringLiteral("anchored_at"), at);
        m_notes.append(note);
    }
    for (const auto& value : readFixture(QStringLiteral("work.json")).toArray()) {
        QJsonObject item = value.toObject();
        if (!known(item)) {
            continue;
        }
        const qint64 at = t - qint64(item.take(QStringLiteral("hours_ago")).toDouble() * hourMillis);
        item.insert(QStringLiteral("create_at"), at);
        item.insert(QStringLiteral("available_actions"),
                    QJsonArray{QStringLiteral("approve"), QStringLiteral("reject")});
        m_work.append(item);
    }
}

const DevServer::Project* DevServer::project(const QString& id) const
{
    for (const Project& p : m_projects) {
        if (p.id == id) {
            return &p;
        }
    }
    return nullptr;
}

void DevServer::addRoute(const QByteArray& method, const QString& pattern, Handler handler, bool authenticated)
{
    m_routes.append(
        Route{method, pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts), std::move(handler), authenticated});
}

bool DevServer::authorized(const ScriptedRequest& request) const
{
    return request.header("Authorization") == QByteArrayLiteral("Bearer ") + m_token.toUtf8();
}

ScriptedResponse DevServer::dispatch(const ScriptedRequest& request)
{
    const QStringList segments = QString::fromUtf8(request.rawPath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const Route& route : m_routes) {
        if (route.method != request.method || route.segments.size() != segments.size()) {
            continue;
        }
        QStringList captures;
        bool matches = true;
        for (qsizetype i = 0; i < segments.size() && matches; ++i) {
            const QString& part = route.segments.at(i);
            if (part.startsWith(QLatin1Char('{')) && part.endsWith(QLatin1Char('}'))) {
                captures.append(QUrl::fromPercentEncoding(segments.at(i).toUtf8()));
            } else {
                matches = part == segments.at(i);
            }
        }
        if (!matches) {
            continue;
        }
        if (route.authenticated && !authorized(request)) {
            return errorAnswer(401, QStringLiteral("unauthorized"), QStringLiteral("Sign in again."));
        }
        return route.handler(request, captures);
    }
    return errorAnswer(404, QStringLiteral("not_found"), QStringLiteral("No such resource."));
}

void DevServer::installRoutes()
{
    const QString app = QString::fromLatin1(appAPI);
    const QString v4 = QString::fromLatin1(apiV4);

    addRoute("GET", v4 + QStringLiteral("/users/me"), [this](const ScriptedRequest&, const QStringList&) {
        return jsonAnswer(QJsonObject{{QStringLiteral("id"), QStringLiteral("u-demo")},
                                      {QStringLiteral("email"), QStringLiteral("demo@pelorin.invalid")},
                                      {QStringLiteral("name"), QStringLiteral("Demo User")}});
    });
    addRoute("GET", app + QStringLiteral("/projects"),
             [this](const ScriptedRequest&, const QStringList&) { return jsonAnswer(projectsJson()); });
    addRoute("GET", app + QStringLiteral("/portfolio-kpis"),
             [this](const ScriptedRequest& request, const QStringList&) {
                 const QString range = request.queryValue(QStringLiteral("range")).value_or(QStringLiteral("30d"));
                 const int points = request.queryValue(QStringLiteral("trend_points")).value_or(QString()).toInt();
                 return jsonAnswer(portfolioJson(range, points));
             });
    addRoute("GET", app + QStringLiteral("/projects/{project}/control-tower"),
             [this](const ScriptedRequest&, const QStringList& captures) {
                 if (!project(captures.at(0))) {
                     return errorAnswer(404, QStringLiteral("not_found"), QStringLiteral("No such project."));
                 }
                 return jsonAnswer(QJsonObject{{QStringLiteral("included_collections"),
                                                QJsonArray{QStringLiteral("alerts"), QStringLiteral("action_queue")}}});
             });
    addRoute(
        "POST", app + QStringLiteral("/analytics/live/batch"),
        [this](const ScriptedRequest& request, const QStringList&) { return jsonAnswer(liveBatchJson(request.body)); });
    addRoute("GET", app + QStringLiteral("/portfolio/today"),
             [this](const ScriptedRequest&, const QStringList&) { return jsonAnswer(todayJson()); });
    addRoute("GET", app + QStringLiteral("/portfolio/activity"),
             [this](const ScriptedRequest& request, const QStringList&) { return jsonAnswer(activityJson(request)); });
    addRoute("GET", app + QStringLiteral("/portfolio/nimbra/notes"),
             [this](const ScriptedRequest&, const QStringList&) { return jsonAnswer(notesJson()); });
    addRoute(
        "GET", app + QStringLiteral("/projects/{project}/action-queue/page"),
        [this](const ScriptedRequest&, const QStringList& captures) { return jsonAnswer(workJson(captures.at(0))); });
    for (const char* action : {"approve", "reject"}) {
        addRoute("POST", app + QStringLiteral("/projects/{project}/action-queue/{item}/") + QLatin1String(action),
                 [this](const ScriptedRequest&, const QStringList& captures) {
                     for (qsizetype i = 0; i < m_work.size(); ++i) {
                         const QJsonObject item = m_work.at(i).toObject();
                         if (item.value(QStringLiteral("id")).toString() == captures.at(1) &&
                             item.value(QStringLiteral("project_id")).toString() == captures.at(0)) {
                             m_work.removeAt(i);
                             return jsonAnswer(QJsonObject{{QStringLiteral("ok"), true}});
                         }
                     }
                     return errorAnswer(404, QStringLiteral("not_found"),
                                        QStringLiteral("This item is already decided."));
                 });
    }

    // The assistant: a question makes a run that answers after two polls; Stop cancels it.
    struct AssistantRun
    {
        QString projectID;
        QString question;
        int reads = 0;
        bool canceled = false;
    };
    auto runs = std::make_shared<QHash<QString, AssistantRun>>();
    const auto runJson = [this, runs](const QString& id) {
        const AssistantRun& run = runs->value(id);
        QJsonObject json{{QStringLiteral("run_id"), id}, {QStringLiteral("project_id"), run.projectID}};
        if (run.canceled) {
            json.insert(QStringLiteral("status"), QStringLiteral("canceled"));
        } else if (run.reads < 2) {
            json.insert(QStringLiteral("status"), run.reads == 0 ? QStringLiteral("queued") : QStringLiteral("running"));
        } else {
            QStringList lines{QStringLiteral("## Your portfolio"),
                              QStringLiteral("You asked: *") + run.question + QStringLiteral("*"),
                              QString(), QStringLiteral("| Project | Visitors online |"), QStringLiteral("|---|---:|")};
            for (const Project& project : std::as_const(m_projects)) {
                lines.append(QStringLiteral("| ") + project.fixture.value(QStringLiteral("name")).toString() +
                             QStringLiteral(" | ") + QString::number(project.online) + QStringLiteral(" |"));
            }
            lines << QString() << QStringLiteral("- Traffic is **steady** across the board.")
                  << QStringLiteral("- Open the [board](") + baseURL().toString() + QStringLiteral(") for details.");
            const QJsonObject output{{QStringLiteral("answer"), lines.join(QLatin1Char('\n'))}};
            json.insert(QStringLiteral("status"), QStringLiteral("succeeded"));
            json.insert(QStringLiteral("output_json"),
                        QString::fromUtf8(QJsonDocument(output).toJson(QJsonDocument::Compact)));
        }
        return json;
    };
    const auto startRun = [this, runs, runJson](const ScriptedRequest& request, const QString& projectID) {
        const QString id = QStringLiteral("run-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const QString owner = projectID.isEmpty() && !m_projects.isEmpty() ? m_projects.first().id : projectID;
        runs->insert(id, AssistantRun{owner, body.value(QStringLiteral("operator_prompt")).toString()});
        return jsonAnswer(runJson(id), 201);
    };
    addRoute("POST", app + QStringLiteral("/portfolio/nimbra/ask"),
             [startRun](const ScriptedRequest& request, const QStringList&) { return startRun(request, QString()); });
    addRoute("POST", app + QStringLiteral("/projects/{project}/agents/orchestrations"),
             [startRun](const ScriptedRequest& request, const QStringList& captures) {
                 return startRun(request, captures.at(0));
             });
    addRoute("GET", app + QStringLiteral("/projects/{project}/agent-runs/{run}"),
             [runs, runJson](const ScriptedRequest&, const QStringList& captures) {
                 if (!runs->contains(captures.at(1))) {
                     return errorAnswer(404, QStringLiteral("not_found"), QStringLiteral("No such run."));
                 }
                 ++(*runs)[captures.at(1)].reads;
                 return jsonAnswer(runJson(captures.at(1)));
             });
    addRoute("POST", app + QStringLiteral("/projects/{project}/agent-runs/{run}/cancel"),
             [runs](const ScriptedRequest&, const QStringList& captures) {
                 if (!runs->contains(captures.at(1))) {
                     return errorAnswer(404, QStringLiteral("not_found"), QStringLiteral("No such run."));
                 }
                 (*runs)[captures.at(1)].canceled = true;
                 return jsonAnswer(QJsonObject{{QStringLiteral("ok"), true}});
             });

    // Browser sign-in: the approval page approves; the poll says so after a few tries.
    addRoute(
        "POST", v4 + QStringLiteral("/users/login/qr/start"),
        [this](const ScriptedRequest&, const QStringList&) {
            const QString device = QUuid::createUuid().toString(QUuid::WithoutBraces);
            m_signInPolls.insert(device, 0);
            return jsonAnswer(QJsonObject{{QStringLiteral("device_id"), device},
                                          {QStringLiteral("poll_token"), QStringLiteral("poll-") + device},
                                          {QStringLiteral("approve_url"),
                                           baseURL().toString() + QStringLiteral("/login/approve?device=") + device},
                                          {QStringLiteral("expires_at"), now() + 10 * minuteMillis},
                                          {QStringLiteral("poll_interval_ms"), 1000}});
        },
        false);
    addRoute(
        "POST", v4 + QStringLiteral("/users/login/qr/status"),
        [this](const ScriptedRequest& request, const QStringList&) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            const QString device = body.value(QStringLiteral("device_id")).toString();
            if (!m_signInPolls.contains(device) ||
                body.value(QStringLiteral("poll_token")).toString() != QStringLiteral("poll-") + device) {
                return jsonAnswer(QJsonObject{{QStringLiteral("status"), QStringLiteral("expired")}});
            }
            const int polls = ++m_signInPolls[device];
            if (polls <= m_options.pendingPolls) {
                return jsonAnswer(QJsonObject{{QStringLiteral("status"), QStringLiteral("pending")}});
            }
            m_signInPolls.remove(device);
            return jsonAnswer(QJsonObject{{QStringLiteral("status"), QStringLiteral("approved")}})
                .withHeader("Token", m_token.toUtf8());
        },
        false);
    addRoute(
        "GET", QStringLiteral("/login/approve"),
        [](const ScriptedRequest&, const QStringList&) {
            return ScriptedResponse::text("Pelorin stand-in: this sign-in is approved. You can close this page.\n")
                .withHeader("Content-Type", "text/plain; charset=utf-8");
        },
        false);
}

QJsonArray DevServer::projectsJson() const
{
    QJsonArray list;
    for (const Project& p : m_projects) {
        const QJsonObject& f = p.fixture;
        list.append(QJsonObject{{QStringLiteral("id"), p.id},
                                {QStringLiteral("name"), f.value(QStringLiteral("name"))},
                                {QStringLiteral("slug"), f.value(QStringLiteral("slug"))},
                                {QStringLiteral("status"), QStringLiteral("active")},
                                {QStringLiteral("stage"), QStringLiteral("growth")},
                                {QStringLiteral("website_url"), f.value(QStringLiteral("website_url"))},
                                {QStringLiteral("default_currency"), f.value(QStringLiteral("default_currency"))}});
    }
    return list;
}

QJsonObject DevServer::portfolioJson(const QString& range, int trendPoints) const
{
    const int points = std::clamp(trendPoints, 2, 120);
    const qint64 t = now();
    const int days = range == QLatin1String("7d") ? 7 : range == QLatin1String("90d") ? 90 : 30;
    const qint64 dayMillis = 24 * hourMillis;
    QJsonArray projects;
    for (const Project& p : m_projects) {
        QJsonArray metrics;
        for (const auto& value : p.fixture.value(QStringLiteral("metrics")).toArray()) {
            const QJsonObject m = value.toObject();
            const double current = m.value(QStringLiteral("value")).toDouble();
            const double previous = m.value(QStringLiteral("previous")).toDouble();
            QJsonArray trend;
            for (int i = points - 1; i >= 0; --i) {
                const qint64 at = t - i * (days * dayMillis / points);
                const double step = previous + (current - previous) * double(points - 1 - i) / double(points - 1);
                trend.append(QJsonObject{
                    {QStringLiteral("timestamp"), at},
                    {QStringLiteral("value"),
                     std::round(step * (0.94 + 0.12 * noise(p.id + m.value(QStringLiteral("key")).toString(), i)))}});
            }
            metrics.append(QJsonObject{
                {QStringLiteral("metric_key"), m.value(QStringLiteral("key"))},
                {QStringLiteral("unit"), m.value(QStringLiteral("unit"))},
                {QStringLiteral("value"), current},
                {QStringLiteral("previous_value"), previous},
                {QStringLiteral("delta_pct"), m.value(QStringLiteral("pct"))},
                {QStringLiteral("current_data_available"), true},
                {QStringLiteral("comparison_available"), true},
                {QStringLiteral("coverage_complete"), true},
                {QStringLiteral("updated_at"), t},
                {QStringLiteral("trend"), trend},
                {QStringLiteral("growth"),
                 QJsonObject{
                     {QStringLiteral("change"), QJsonObject{{QStringLiteral("state"), m.value(QStringLiteral("state"))},
                                                            {QStringLiteral("pct"), m.value(QStringLiteral("pct"))},
                                                            {QStringLiteral("abs"), current - previous},
                                                            {QStringLiteral("current_value"), current},
                                                            {QStringLiteral("previous_value"), previous}}}}},
                {QStringLiteral("definition"),
                 QJsonObject{{QStringLiteral("label"), m.value(QStringLiteral("label"))}}},
            });
        }
        int waiting = 0;
        for (const auto& item : m_work) {
            waiting += item.toObject().value(QStringLiteral("project_id")).toString() == p.id ? 1 : 0;
        }
        const QJsonObject firstMetric = p.fixture.value(QStringLiteral("metrics")).toArray().first().toObject();
        projects.append(QJsonObject{
            {QStringLiteral("project_id"), p.id},
            {QStringLiteral("primary_metric_key"), firstMetric.value(QStringLiteral("key"))},
            {QStringLiteral("objective_metric_key"), p.fixture.value(QStringLiteral("objective"))},
            {QStringLiteral("freshness_at"), t},
            {QStringLiteral("counts"), QJsonObject{{QStringLiteral("open_alerts"), 0},
                                                   {QStringLiteral("open_opportunities"), 1},
                                                   {QStringLiteral("pending_actions"), waiting},
                                                   {QStringLiteral("live_experiments"), 0},
                                                   {QStringLiteral("connected_sources"), 3}}},
            {QStringLiteral("metrics"), metrics},
            {QStringLiteral("read_model"),
             QJsonObject{{QStringLiteral("stale"), false}, {QStringLiteral("built_at"), m_startedAt}}},
        });
    }
    return QJsonObject{
        {QStringLiteral("schema_version"), QStringLiteral("1")},
        {QStringLiteral("as_of"), t},
        {QStringLiteral("range"), QJsonObject{{QStringLiteral("key"), range},
                                              {QStringLiteral("start_at"), t - days * dayMillis},
                                              {QStringLiteral("end_at"), t}}},
        {QStringLiteral("projects"), projects},
        {QStringLiteral("read_model"), QJsonObject{{QStringLiteral("hit_count"), int(m_projects.size())},
                                                   {QStringLiteral("miss_count"), 0},
                                                   {QStringLiteral("stale"), false}}},
    };
}

QJsonObject DevServer::liveBatchJson(const QByteArray& body) const
{
    const qint64 t = now();
    const qint64 thisMinute = minuteStart(t);
    const double partial = double(t - thisMinute) / double(minuteMillis);
    QJsonObject results;
    const QJsonArray items = QJsonDocument::fromJson(body).object().value(QStringLiteral("requests")).toArray();
    for (const auto& value : items) {
        const QJsonObject item = value.toObject();
        const QString projectID = item.value(QStringLiteral("project_id")).toString();
        const Project* p = project(projectID);
        if (!p) {
            continue;
        }
        const int online = std::max(0, int(std::round(p->online * (0.8 + 0.4 * noise(p->id, thisMinute)))));
        QJsonArray windows;
        const QJsonArray asked =
            item.value(QStringLiteral("request")).toObject().value(QStringLiteral("subwindows")).toArray();
        for (const auto& window : asked) {
            const QJsonObject w = window.toObject();
            const QString key = w.value(QStringLiteral("key")).toString();
            qint64 start = t - qint64(w.value(QStringLiteral("window_millis")).toDouble());
            double views = 0;
            if (w.contains(QStringLiteral("since"))) {
                start = qint64(w.value(QStringLiteral("since")).toDouble());
                // Cumulative page views from the window's start until now.
                for (qint64 minute = minuteStart(start); minute < thisMinute; minute += minuteMillis) {
                    views += pageViews(p->id, p->online, minute);
                }
                views += std::floor(pageViews(p->id, p->online, thisMinute) * partial);
            }
            windows.append(QJsonObject{{QStringLiteral("key"), key},
                                       {QStringLiteral("window_start"), start},
                                       {QStringLiteral("online_count"), online},
                                       {QStringLiteral("visitor_count"), online},
                                       {QStringLiteral("page_view_count"), views}});
        }
        results.insert(projectID, QJsonObject{{QStringLiteral("project_id"), projectID},
                                              {QStringLiteral("generated_at"), t},
                                              {QStringLiteral("online_count"), online},
                                              {QStringLiteral("subwindows"), windows}});
    }
    return QJsonObject{{QStringLiteral("results"), results}};
}

QJsonObject DevServer::todayJson() const
{
    const qint64 t = now();
    const qint64 dayStart = t - t % (24 * hourMillis);
    const int buckets = int((t - dayStart) / hourMillis) + 1;
    QJsonArray series;
    double total = 0;
    QList<double> totalCumulative(buckets, 0);
    for (const Project& p : m_projects) {
        QJsonArray cumulative;
        double sum = 0;
        for (int i = 0; i < buckets; ++i) {
            sum += std::round(p.online * 0.6 * (0.5 + noise(p.id, dayStart + i * hourMillis)));
            cumulative.append(sum);
            totalCumulative[i] += sum;
        }
        total += sum;
        series.append(QJsonObject{{QStringLiteral("project_id"), p.id},
                                  {QStringLiteral("available"), true},
                                  {QStringLiteral("value"), sum},
                                  {QStringLiteral("cumulative"), cumulative}});
    }
    QJsonArray totals;
    for (const double value : totalCumulative) {
        totals.append(value);
    }
    const QJsonObject metric{{QStringLiteral("metric_key"), QStringLiteral("sign_ups")},
                             {QStringLiteral("projects"), series},
                             {QStringLiteral("total"), QJsonObject{{QStringLiteral("available"), true},
                                                                   {QStringLiteral("value"), total},
                                                                   {QStringLiteral("cumulative"), totals}}}};
    return QJsonObject{{QStringLiteral("time_zone"), QStringLiteral("UTC")},
                       {QStringLiteral("day_start"), dayStart},
                       {QStringLiteral("as_of"), t},
                       {QStringLiteral("bucket_millis"), hourMillis},
                       {QStringLiteral("metrics"), QJsonArray{metric}}};
}

QJsonObject DevServer::activityJson(const ScriptedRequest& request) const
{
    // The cursor is the sequence number of the newest event the client has seen.
    const int after = request.queryValue(QStringLiteral("after")).value_or(QString()).mid(2).toInt();
    QJsonArray events;
    for (const auto& value : m_activity) {
        const QJsonObject event = value.toObject();
        if (event.value(QStringLiteral("id")).toString().mid(2).toInt() > after) {
            events.append(event);
        }
    }
    return QJsonObject{{QStringLiteral("events"), events},
                       {QStringLiteral("has_more"), false},
                       {QStringLiteral("cursor"), QStringLiteral("c-%1").arg(m_activitySequence)}};
}

QJsonObject DevServer::notesJson() const
{
    return QJsonObject{{QStringLiteral("notes"), m_notes}};
}

QJsonObject DevServer::workJson(const QString& projectID) const
{
    QJsonArray items;
    for (const auto& value : m_work) {
        if (value.toObject().value(QStringLiteral("project_id")).toString() == projectID) {
            items.append(value);
        }
    }
    return QJsonObject{{QStringLiteral("items"), items}};
}

void DevServer::webSocketConnected(int socket)
{
    m_readFrames.insert(socket, 0);
    const QJsonObject hello{
        {QStringLiteral("v"), 1},
        {QStringLiteral("type"), QStringLiteral("hello")},
        {QStringLiteral("protocol"), QStringLiteral("pelorin.realtime.v1")},
        {QStringLiteral("connection_id"), QStringLiteral("dev-%1").arg(socket)},
        {QStringLiteral("capabilities"), QJsonArray{QStringLiteral("coalesced_ranges")}},
        {QStringLiteral("scopes"),
         QJsonArray{QJsonObject{{QStringLiteral("scope"), QStringLiteral("user")},
                                {QStringLiteral("resume_status"), QStringLiteral("available")},
                                {QStringLiteral("hints"), QJsonArray{QStringLiteral("pelorin_portfolio_kpis_updated"),
                                                                     QStringLiteral("pelorin_project_changed")}}},
                    QJsonObject{{QStringLiteral("scope"), QStringLiteral("project")},
                                {QStringLiteral("resume_status"), QStringLiteral("available")},
                                {QStringLiteral("hints"), QJsonArray{QStringLiteral("live_traffic")}}}}},
        {QStringLiteral("limits"), QJsonObject{{QStringLiteral("max_subscriptions"), 200}}},
        {QStringLiteral("heartbeat_ms"), heartbeatMillis},
    };
    m_server.sendText(socket, QString::fromUtf8(compact(hello)));
    if (!m_heartbeat.isActive()) {
        m_heartbeat.start();
    }
}

void DevServer::frameReceived(int socket)
{
    const QList<test::ScriptedFrame> frames = m_server.receivedFrames(socket);
    int& handled = m_readFrames[socket];
    for (; handled < frames.size(); ++handled) {
        const QJsonObject frame = QJsonDocument::fromJson(frames.at(handled).data).object();
        const QString type = frame.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("subscribe")) {
            const QJsonObject stream = frame.value(QStringLiteral("stream")).toObject();
            Subscription subscription{frame.value(QStringLiteral("subscription_id")).toString(),
                                      stream.value(QStringLiteral("scope")).toString(),
                                      stream.value(QStringLiteral("id")).toString(), 1, socket};
            m_subscriptions.append(subscription);
            m_server.sendText(
                socket, QString::fromUtf8(compact(QJsonObject{
                            {QStringLiteral("v"), 1},
                            {QStringLiteral("type"), QStringLiteral("subscribed")},
                            {QStringLiteral("request_id"), frame.value(QStringLiteral("request_id"))},
                            {QStringLiteral("subscription_id"), subscription.id},
                            {QStringLiteral("stream"), stream},
                            {QStringLiteral("authorization_binding"), QStringLiteral("dev")},
                            {QStringLiteral("resume_status"), QStringLiteral("fresh")},
                            {QStringLiteral("head"), QJsonObject{{QStringLiteral("generation"), QStringLiteral("dev")},
                                                                 {QStringLiteral("revision"), QStringLiteral("1")}}},
                        })));
        } else if (type == QLatin1String("unsubscribe")) {
            const QString id = frame.value(QStringLiteral("subscription_id")).toString();
            m_subscriptions.removeIf([&](const Subscription& s) { return s.id == id && s.socket == socket; });
        }
    }
}

void DevServer::heartbeat()
{
    bool any = false;
    for (int socket = 0; socket < m_server.webSocketCount(); ++socket) {
        if (m_server.isWebSocketConnected(socket)) {
            any = true;
            m_server.sendText(
                socket, QString::fromUtf8(compact(
                            QJsonObject{{QStringLiteral("v"), 1},
                                        {QStringLiteral("type"), QStringLiteral("ping")},
                                        {QStringLiteral("request_id"), QUuid::createUuid().toString(QUuid::Id128)}})));
        }
    }
    if (!any) {
        m_heartbeat.stop();
        m_subscriptions.clear();
    }
}

void DevServer::somethingHappened()
{
    // A new sign-up or payment on a random project; its stream and the user's hear of it.
    if (!m_projects.isEmpty()) {
        const Project& p = m_projects.at(QRandomGenerator::global()->bounded(int(m_projects.size())));
        const bool payment = QRandomGenerator::global()->bounded(3) == 0;
        const qint64 t = now();
        QJsonObject event{
            {QStringLiteral("id"), QStringLiteral("e-%1").arg(++m_activitySequence)},
            {QStringLiteral("project_id"), p.id},
            {QStringLiteral("kind"), payment ? QStringLiteral("payment") : QStringLiteral("signup")},
            {QStringLiteral("occurred_at"), t},
            {QStringLiteral("recorded_at"), t},
            {QStringLiteral("label"), payment ? QStringLiteral("New order") : QStringLiteral("New sign-up")}};
        if (payment) {
            event.insert(QStringLiteral("amount"), 20 + QRandomGenerator::global()->bounded(80));
            event.insert(QStringLiteral("currency"), p.fixture.value(QStringLiteral("default_currency")));
        }
        m_activity.prepend(event);
        while (m_activity.size() > 200) {
            m_activity.removeLast();
        }
        sendChange(QStringLiteral("project"), p.id, {QStringLiteral("activity")});
        sendHint(QStringLiteral("project"), p.id, QStringLiteral("live_traffic"));
    }
    m_changes.start(20'000 + QRandomGenerator::global()->bounded(40'000));
}

void DevServer::sendChange(const QString& scope, const QString& streamID, const QStringList& collections)
{
    for (Subscription& s : m_subscriptions) {
        if (s.scope != scope || s.streamID != streamID || !m_server.isWebSocketConnected(s.socket)) {
            continue;
        }
        const qint64 from = s.revision + 1;
        s.revision = from;
        m_server.sendText(
            s.socket,
            QString::fromUtf8(compact(QJsonObject{
                {QStringLiteral("v"), 1},
                {QStringLiteral("type"), QStringLiteral("change")},
                {QStringLiteral("subscription_id"), s.id},
                {QStringLiteral("authorization_binding"), QStringLiteral("dev")},
                {QStringLiteral("durability"), QStringLiteral("durable")},
                {QStringLiteral("stream"),
                 QJsonObject{{QStringLiteral("scope"), scope}, {QStringLiteral("id"), streamID}}},
                {QStringLiteral("cursor"), QJsonObject{{QStringLiteral("generation"), QStringLiteral("dev")},
                                                       {QStringLiteral("revision"), QString::number(from)}}},
                {QStringLiteral("payload_version"), 1},
                {QStringLiteral("payload"),
                 QJsonObject{{QStringLiteral("from_revision"), QString::number(from)},
                             {QStringLiteral("through_revision"), QString::number(from)},
                             {QStringLiteral("changed_collections"), QJsonArray::fromStringList(collections)}}},
            })));
    }
}

void DevServer::sendHint(const QString& scope, const QString& streamID, const QString& kind)
{
    for (const Subscription& s : m_subscriptions) {
        if (s.scope != scope || s.streamID != streamID || !m_server.isWebSocketConnected(s.socket)) {
            continue;
        }
        m_server.sendText(s.socket, QString::fromUtf8(compact(QJsonObject{
                                        {QStringLiteral("v"), 1},
                                        {QStringLiteral("type"), QStringLiteral("hint")},
                                        {QStringLiteral("subscription_id"), s.id},
                                        {QStringLiteral("authorization_binding"), QStringLiteral("dev")},
                                        {QStringLiteral("stream"), QJsonObject{{QStringLiteral("scope"), scope},
                                                                               {QStringLiteral("id"), streamID}}},
                                        {QStringLiteral("payload_version"), 1},
                                        {QStringLiteral("payload"), QJsonObject{{QStringLiteral("kind"), kind}}},
                                    })));
    }
}

} // namespace pelorin::devserver
