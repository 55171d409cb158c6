/*
 * Plays the Pelorin service for the app over HTTP and a WebSocket, with its state in memory. A
 * request passes through dispatch to route, which finds the handler in routeTable; dispatch then
 * adds an ETag where it applies and logs the result. The handlers share lists of projects,
 * activity, notes, work items, assistant runs and sign-ins, which loadFixtures fills before the
 * server gets its callbacks. Traffic figures are not stored but computed from a hash of the
 * project and the time, so repeated reads agree. New work, decisions and timed events change the
 * lists first and then reach subscribed sockets through announceChange and announceHint.
 */
#include "DevServer.h"

#include "core/BuildConfig.h"
#include "core/BuildVersion.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace pelorin::devserver {

using test::ScriptedRequest;
using test::ScriptedResponse;

namespace {

constexpr qint64 minuteMillis = 60'000;
constexpr qint64 hourMillis = 60 * minuteMillis;
constexpr qint64 dayMillis = 24 * hourMillis;
// Also sent in the greeting, so the client knows how often to expect a ping.
constexpr qint64 heartbeatMillis = 25'000;
// The error text in liveBatch names this number too; change both together.
constexpr int maxBatchProjects = 24;
// A larger limit is not refused: activity() cuts it down to this.
constexpr int maxActivityPage = 100;
// Beyond this the oldest events are dropped, but the numbering goes on, so cursors already given
// out keep their meaning.
constexpr int heldActivity = 200;
constexpr int maxWaitingWork = 5;
// The one user there is: the owner of all projects, and the only id a "user" stream may be opened
// for.
const QString userID = QStringLiteral("u-demo");
// The release manifest's name on Linux deployments.
const QString manifestName = QStringLiteral("Pelorin-Helper-Linux.json");

// A JSON document is an array or an object. A value of another type would come out as an empty
// object, so callers pass just these two.
QByteArray compact(const QJsonValue& value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

ScriptedResponse jsonAnswer(const QJsonValue& value, int status = 200)
{
    return ScriptedResponse::json(compact(value), status);
}

// The service's error body: a message the app shows as it is.
ScriptedResponse errorAnswer(int status, const QString& message)
{
    return jsonAnswer(QJsonObject{{QStringLiteral("message"), message}}, status);
}

QByteArray escapeHTML(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

// A small page standing for one of the service's web pages.
ScriptedResponse page(const QString& title, const QString& text, int status = 200)
{
    // Title and text are escaped here, so callers pass plain text, even when it holds something
    // from the query, as the project id on the board page does.
    QByteArray body = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + escapeHTML(title) +
                      "</title>\n<style>body{font-family:sans-serif;max-width:36em;margin:4em auto;color:#222}"
                      "small{color:#777}</style></head>\n<body><h1>" +
                      escapeHTML(title) + "</h1>\n<p>" + escapeHTML(text) +
                      "</p>\n<p><small>Pelorin stand-in service: this page stands for a page of the Pelorin web app."
                      "</small></p></body></html>\n";
    return ScriptedResponse{status, {{"Content-Type", "text/html; charset=utf-8"}}, std::move(body)};
}

// The fixtures are built into the program as Qt resources, so a missing one is a build mistake and
// ends the program at once.
QJsonValue readFixture(const QString& name)
{
    QFile file(QStringLiteral(":/devserver/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("devserver: fixture %s is missing", qPrintable(name));
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// The body as a JSON object; nothing when it is not one.
std::optional<QJsonObject> objectBody(const ScriptedRequest& request)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    // Valid JSON that is an array is refused as well.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// Text made of spaces alone counts as empty.
bool isNonEmptyText(const QJsonValue& value)
{
    return value.isString() && !value.toString().trimmed().isEmpty();
}

// A whole number in [low, high] given as a query value.
std::optional<int> boundedNumber(const std::optional<QString>& text, int low, int high)
{
    // Without a text, ok stays false, so a missing value is treated like one that is not a number.
    // For the range 1 to 100, "abc", "0" and "101" all give nothing.
    bool ok = false;
    const int number = text ? text->toInt(&ok) : 0;
    if (!ok || number < low || number > high) {
        return std::nullopt;
    }
    return number;
}

// Draws from the system's random source, because the results serve as sign-in codes and poll
// tokens. A character may occur more than once.
QString randomText(int length, QStringView alphabet)
{
    QString text;
    for (int i = 0; i < length; ++i) {
        text.append(alphabet.at(QRandomGenerator::system()->bounded(int(alphabet.size()))));
    }
    return text;
}

// A stable pseudo-random number in [0, 1) for a key: the same minute always gets the same figure.
double noise(const QString& key, qint64 salt)
{
    // The salt is the seed of the hash, so one project gets unrelated figures for different
    // minutes. A hash of 123456789 leaves 6789 and gives 0.6789.
    const size_t hash = qHash(key, size_t(salt));
    return double(hash % 10'000) / 10'000.0;
}

// Rounds down to the whole minute: 125'000 becomes 120'000.
qint64 minuteStart(qint64 ms)
{
    return ms - ms % minuteMillis;
}

// Page views of one project in one whole minute.
double pageViews(const QString& projectID, int online, qint64 minute)
{
    // A slow wave between 0.5 and 1.0 that repeats about every 44 minutes, since the sine is fed a
    // seventh of the minute's number.
    const double wave = 0.75 + 0.25 * std::sin(double(minute / minuteMillis) / 7.0);
    // With 10 people online the base is 27 views. The wave takes it down to half at most, and the
    // noise scales it by 0.6 up to almost 1.4, so a minute lands between 8 and 38.
    return std::round((online * 2.5 + 2) * wave * (0.6 + 0.8 * noise(projectID, minute)));
}

// Page views from `start` until `now`, the current minute counted as far as it has gone; a window
// reaches back a day at most.
double pageViewsSince(const QString& projectID, int online, qint64 start, qint64 now)
{
    const qint64 thisMinute = minuteStart(now);
    double views = 0;
    // The start is rounded down, so a first minute that is covered only in part counts in full.
    // The cap keeps the loop to 1440 steps, however far back the client asks.
    for (qint64 minute = minuteStart(std::max(start, now - dayMillis)); minute < thisMinute; minute += minuteMillis) {
        views += pageViews(projectID, online, minute);
    }
    // Thirty seconds into a minute worth 21 views, 10 are counted. Rounding down keeps the figure
    // from passing the minute's full value, so within the day the total from a fixed start does
    // not fall.
    const double partial = double(now - thisMinute) / double(minuteMillis);
    return views + std::floor(pageViews(projectID, online, thisMinute) * partial);
}

// The file names the downloads folder may hold: no folders, nothing hidden.
bool isPlainFileName(const QString& name)
{
    // The name arrives with its percent escapes already decoded, so an encoded slash is a real one
    // by now and does not match. A leading dot is excluded by the first character class, which
    // also refuses "..".
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    return plain.match(name).hasMatch();
}

// Event ids are "e-" and a number: "e-17" gives 17.
int activityNumber(const QJsonObject& event)
{
    return event.value(QStringLiteral("id")).toString().mid(2).toInt();
}

// Both the list that names are checked against and the default when the client asks for no
// collections.
const QStringList& knownCollections()
{
    static const QStringList names{QStringLiteral("metric_snapshots"), QStringLiteral("metric_events"),
                                   QStringLiteral("alerts"),           QStringLiteral("action_queue"),
                                   QStringLiteral("experiments"),      QStringLiteral("integrations")};
    return names;
}

// The hint kinds the greeting offers per stream scope.
QStringList advertisedHints(const QString& scope)
{
    // Used for the greeting and again to filter what a client subscribes to, so a hint that was
    // not offered is not accepted either.
    if (scope == QLatin1String("user")) {
        return {QStringLiteral("pelorin_portfolio_kpis_updated"), QStringLiteral("pelorin_project_changed")};
    }
    // Whatever is not the user scope gets the project's hints.
    return {QStringLiteral("live_traffic")};
}

} // namespace

// An entry holds the method, the path pattern, whether the token is needed, and the handler. A
// part in braces matches any one segment and is handed to the handler in order, so for
// {project}/action-queue/{item}/{decision} captures 0, 1 and 2 are the project, the item and the
// decision. The first entry that fits both path and method wins.
const QList<DevServer::Route>& DevServer::routeTable()
{
    // The service's paths: the app's reads and actions under /api/v4/pelorin/, sign-in, the user and
    // the realtime socket under /api/v4/, releases under /downloads/, and the web pages the app
    // opens. The last route is the stand-in's own control, outside the service's paths.
    static const QList<Route> table{
        {"GET", QStringLiteral("/api/v4/users/me"), true, &DevServer::currentUser},
        {"GET", QStringLiteral("/api/v4/pelorin/projects"), true, &DevServer::projects},
        {"GET", QStringLiteral("/api/v4/pelorin/portfolio-kpis"), true, &DevServer::portfolio},
        {"GET", QStringLiteral("/api/v4/pelorin/control-tower"), true, &DevServer::controlTower},
        {"POST", QStringLiteral("/api/v4/pelorin/analytics/live/batch"), true, &DevServer::liveBatch},
        {"GET", QStringLiteral("/api/v4/pelorin/portfolio/today"), true, &DevServer::today},
        {"GET", QStringLiteral("/api/v4/pelorin/portfolio/activity"), true, &DevServer::activity},
        {"GET", QStringLiteral("/api/v4/pelorin/portfolio/nimbra/notes"), true, &DevServer::notes},
        {"GET", QStringLiteral("/api/v4/pelorin/projects/{project}/action-queue/page"), true, &DevServer::workPage},
        {"POST", QStringLiteral("/api/v4/pelorin/projects/{project}/action-queue/{item}/{decision}"), true,
         &DevServer::decideWork},
        {"POST", QStringLiteral("/api/v4/pelorin/portfolio/nimbra/ask"), true, &DevServer::askPortfolio},
        {"POST", QStringLiteral("/api/v4/pelorin/projects/{project}/agents/orchestrations"), true,
         &DevServer::askProject},
        {"GET", QStringLiteral("/api/v4/pelorin/projects/{project}/agent-runs/{run}"), true, &DevServer::assistantRun},
        {"POST", QStringLiteral("/api/v4/pelorin/projects/{project}/agent-runs/{run}/cancel"), true,
         &DevServer::cancelRun},
        {"POST", QStringLiteral("/api/v4/users/login/qr/start"), false, &DevServer::signInStart},
        {"POST", QStringLiteral("/api/v4/users/login/qr/status"), false, &DevServer::signInStatus},
        // The realtime socket: only a WebSocket upgrade is answered there (upgrade()).
        {"GET", QString::fromLatin1(realtimePath), true, nullptr},
        {"GET", QStringLiteral("/downloads/{file}"), false, &DevServer::download},
        {"GET", QStringLiteral("/"), false, &DevServer::homePage},
        {"GET", QStringLiteral("/app/pelorin/projects"), false, &DevServer::boardPage},
        {"GET", QStringLiteral("/login/approve"), false, &DevServer::approvalPage},
        {"POST", QStringLiteral("/stand-in/work"), false, &DevServer::newWork},
    };
    return table;
}

DevServer::DevServer(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    // A fresh token each run: nothing that works against this server is built in.
    m_token = QStringLiteral("dev-") + QUuid::createUuid().toString(QUuid::Id128) +
              QString::number(QRandomGenerator::system()->generate64(), 16);
    // Read before the next line and before loadFixtures, since the generation is made from it. It
    // is also sent as the time the figures were built.
    m_startedAt = now();
    // Changes with each start, so a cursor a client kept from an earlier run does not match and
    // its subscription starts afresh instead of resuming on unrelated revisions.
    m_generation = QStringLiteral("dev-%1").arg(m_startedAt);
    // The empty zip archive: its end record alone.
    m_emptyRelease = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    // The lists have to be filled before a request or the change timer can use them.
    loadFixtures();
    // Plain requests all go through dispatch; only the realtime path has a handler of its own, for
    // upgrades.
    m_server.setFallback([this](const ScriptedRequest& request) { return dispatch(request); });

    m_server.setSupportedSubprotocols({QString::fromLatin1(realtimeProtocol)});
    m_server.routeUpgrade(realtimePath, [this](const ScriptedRequest& request) { return upgrade(request); });
    connect(&m_server, &test::ScriptedServer::webSocketConnected, this, &DevServer::webSocketConnected);
    connect(&m_server, &test::ScriptedServer::webSocketDisconnected, this, &DevServer::webSocketDisconnected);
    connect(&m_server, &test::ScriptedServer::frameReceived, this, &DevServer::frameReceived);

    // Only the interval is set here. The timer starts with the first socket and stops with the
    // last.
    m_heartbeat.setInterval(int(heartbeatMillis));
    connect(&m_heartbeat, &QTimer::timeout, this, &DevServer::heartbeat);
    if (m_options.changes) {
        // Fires once; somethingHappened sets it again with a new random delay. Without the changes
        // option the data moves only through requests.
        m_changes.setSingleShot(true);
        connect(&m_changes, &QTimer::timeout, this, &DevServer::somethingHappened);
        m_changes.start(15'000);
    }
}

DevServer::~DevServer() = default;

void DevServer::loadFixtures()
{
    const QJsonArray fixtures = readFixture(QStringLiteral("projects.json")).toArray();
    // Without a project count the fixtures are used as they are. With one, they are repeated in
    // turn: 3 fixtures and a count of 5 give projects made from fixtures 1, 2, 3, 1, 2.
    const int count = m_options.projectCount > 0 ? m_options.projectCount : int(fixtures.size());
    for (int i = 0; i < count; ++i) {
        QJsonObject fixture = fixtures.at(i % fixtures.size()).toObject();
        if (m_options.projectCount > 0) {
            const QString n = QString::number(i + 1);
            // Repeated fixtures need ids, names and slugs of their own. The id is padded to two
            // digits, as in p-01 and p-12, and the name and slug get the plain number.
            fixture.insert(QStringLiteral("id"), QStringLiteral("p-%1").arg(i + 1, 2, 10, QLatin1Char('0')));
            fixture.insert(QStringLiteral("name"),
                           fixture.value(QStringLiteral("name")).toString() + QLatin1Char(' ') + n);
            fixture.insert(QStringLiteral("slug"),
                           fixture.value(QStringLiteral("slug")).toString() + QLatin1Char('-') + n);
        }
        m_projects.append(Project{fixture, fixture.value(QStringLiteral("id")).toString(),
                                  fixture.value(QStringLiteral("name")).toString(),
                                  fixture.value(QStringLiteral("online")).toInt()});
    }

    // With projects made from the fixtures, a fixture's records belong to the first one made from it.
    QHash<QString, QString> renamed;
    // In the example above the three fixture ids map to p-01, p-02 and p-03, while p-04 and p-05
    // start without records. Without a project count each id maps to itself.
    for (qsizetype i = 0; i < fixtures.size() && i < m_projects.size(); ++i) {
        renamed.insert(fixtures.at(i).toObject().value(QStringLiteral("id")).toString(), m_projects.at(i).id);
    }
    const qint64 t = now();
    // Puts the new project id into the record itself and returns the project, or null when there
    // is none. With fewer projects than fixtures, records of the ones left out are dropped by this
    // test, so it must run before a record is added.
    const auto known = [this, &renamed](QJsonObject& o) {
        const QString fixtureID = o.value(QStringLiteral("project_id")).toString();
        o.insert(QStringLiteral("project_id"), renamed.value(fixtureID, fixtureID));
        return project(o.value(QStringLiteral("project_id")).toString());
    };
    // The fixture lists the newest first; the stream numbers its events oldest first.
    const QJsonArray events = readFixture(QStringLiteral("activity.json")).toArray();
    for (qsizetype i = events.size() - 1; i >= 0; --i) {
        QJsonObject event = events.at(i).toObject();
        if (!known(event)) {
            continue;
        }
        // The fixture gives an age, which becomes a time counted from the start of the server: 1.5
        // minutes is 90'000 ms before it. take() also removes the field, so it does not reach the
        // client.
        const qint64 at = t - qint64(event.take(QStringLiteral("minutes_ago")).toDouble() * minuteMillis);
        // The number goes up just for events that are kept, so the sequence has no gaps.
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
        // Work items keep the id from the fixture, unlike events and notes. The two actions are
        // the same that decideWork accepts.
        item.insert(QStringLiteral("available_actions"),
                    QJsonArray{QStringLiteral("approve"), QStringLiteral("reject")});
        m_work.append(item);
    }
    // Kept aside as patterns for addWorkItem; they are not waiting work themselves.
    m_workTemplates = readFixture(QStringLiteral("new-work.json")).toArray();
}

// Returns null for an unknown id. The pointer refers into m_projects, which is not changed after
// loadFixtures, so it stays good while a handler runs.
const DevServer::Project* DevServer::project(const QString& id) const
{
    for (const Project& p : m_projects) {
        if (p.id == id) {
            return &p;
        }
    }
    return nullptr;
}

// The header must match as a whole, including the spelling of "Bearer". A request without the
// header compares as empty and fails.
bool DevServer::authorized(const ScriptedRequest& request) const
{
    return request.header("Authorization") == QByteArrayLiteral("Bearer ") + m_token.toUtf8();
}

// Wraps route() with what applies to all plain requests: the conditional answer and the log.
ScriptedResponse DevServer::dispatch(const ScriptedRequest& request)
{
    QElapsedTimer clock;
    clock.start();
    ScriptedResponse response = route(request);
    // Conditional reads, as the service offers them: an unchanged answer costs a 304.
    if (request.method == "GET" && response.status == 200 && response.header("Content-Type") == "application/json") {
        // The tag is computed from the finished body, so the handler has run in full even when a
        // 304 goes out. A read of an assistant run therefore still counts. Answers that carry the
        // current time get a new tag as time passes, while a list such as the projects keeps its
        // tag.
        const QByteArray etag =
            '"' + QCryptographicHash::hash(response.body, QCryptographicHash::Sha1).toHex().left(24) + '"';
        response = test::ifNoneMatchMatches(request.header("If-None-Match"), etag) ? ScriptedResponse::notModified(etag)
                                                                                   : response.withHeader("ETag", etag);
    }
    // Comes last, so the log shows the status really sent, such as 304, and the time includes the
    // hashing.
    logRequest(request, response.status, double(clock.nsecsElapsed()) / 1e6);
    return response;
}

// Looks for an entry that fits the path, then the method, then the token. The order decides the
// status: a wrong path gives 404, a known path with another method 405, and a missing token 401
// only when both fit.
ScriptedResponse DevServer::route(const ScriptedRequest& request)
{
    // The path is split before anything is decoded, so an encoded slash stays inside its segment.
    // Empty parts are skipped: a slash at the end makes no difference, and "/" has no segments at
    // all.
    const QStringList segments = QString::fromUtf8(request.rawPath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    bool otherMethod = false;
    for (const Route& entry : routeTable()) {
        const QStringList pattern = entry.pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // Equal lengths also allow the loop below to index both lists with one counter.
        if (pattern.size() != segments.size()) {
            continue;
        }
        QStringList captures;
        bool matches = true;
        for (qsizetype i = 0; i < segments.size() && matches; ++i) {
            const QString& part = pattern.at(i);
            if (part.startsWith(QLatin1Char('{')) && part.endsWith(QLatin1Char('}'))) {
                // Only captured segments are decoded; fixed ones are compared as they were sent.
                captures.append(QUrl::fromPercentEncoding(segments.at(i).toUtf8()));
            } else {
                matches = part == segments.at(i);
            }
        }
        if (!matches) {
            continue;
        }
        if (entry.method != request.method) {
            // The search goes on, since a later entry may have the same path for this method. The
            // flag is used only if none does.
            otherMethod = true;
            continue;
        }
        if (entry.authenticated && !authorized(request)) {
            return errorAnswer(401, QStringLiteral("Your session is missing or has expired. Sign in again."));
        }
        // The realtime path has no handler. A plain GET with a good token gets here, while a real
        // upgrade is answered by upgrade().
        if (!entry.handler) {
            return errorAnswer(426, QStringLiteral("This address only takes a WebSocket upgrade."));
        }
        return (this->*entry.handler)(request, captures);
    }
    if (otherMethod) {
        return errorAnswer(405, QStringLiteral("This method is not allowed here."));
    }
    return errorAnswer(404, QStringLiteral("No such resource."));
}

// Called by the server for an upgrade on the realtime path. An empty result lets the upgrade go
// on, and a response refuses it.
std::optional<ScriptedResponse> DevServer::upgrade(const ScriptedRequest& request)
{
    std::optional<ScriptedResponse> refusal;
    // The header is a comma-separated list that may contain spaces, so each name is trimmed before
    // it is compared. One match is enough.
    const QList<QByteArray> offered = request.header("Sec-WebSocket-Protocol").split(',');
    const bool speaks = std::any_of(offered.cbegin(), offered.cend(),
                                    [](const QByteArray& name) { return name.trimmed() == realtimeProtocol; });
    if (!authorized(request)) {
        refusal = errorAnswer(401, QStringLiteral("Your session is missing or has expired. Sign in again."));
    } else if (!speaks) {
        refusal = errorAnswer(400, QStringLiteral("Ask for the pelorin.realtime.v1 protocol."));
    }
    // Upgrades do not pass through dispatch, so they are logged here. 101 is the status of an
    // accepted upgrade, and no duration is measured.
    logRequest(request, refusal ? refusal->status : 101, 0);
    return refusal;
}

// Writes one compact JSON object per line, or nothing when no log is set.
void DevServer::logRequest(const ScriptedRequest& request, int status, double milliseconds)
{
    if (!m_requestLog) {
        return;
    }
    // Path and query are logged as they arrived, undecoded. The duration is rounded to three
    // decimals: 1.23456 becomes 1.235.
    const QJsonObject line{
        {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("method"), QString::fromLatin1(request.method)},
        {QStringLiteral("path"), QString::fromUtf8(request.rawPath)},
        {QStringLiteral("query"), QString::fromUtf8(request.rawQuery)},
        {QStringLiteral("status"), status},
        {QStringLiteral("ms"), std::round(milliseconds * 1000) / 1000},
    };
    m_requestLog->write(compact(line) + '\n');
}

// --- the service's routes ------------------------------------------------------------------------

ScriptedResponse DevServer::currentUser(const ScriptedRequest&, const QStringList&)
{
    return jsonAnswer(QJsonObject{{QStringLiteral("id"), userID},
                                  {QStringLiteral("email"), QStringLiteral("demo@pelorin.invalid")},
                                  {QStringLiteral("name"), QStringLiteral("Demo User")}});
}

ScriptedResponse DevServer::projects(const ScriptedRequest& request, const QStringList&)
{
    const std::optional<QString> archived = request.queryValue(QStringLiteral("include_archived"));
    // The parameter is checked but does not change the answer, since all projects here are active.
    if (archived && *archived != QLatin1String("true") && *archived != QLatin1String("false")) {
        return errorAnswer(400, QStringLiteral("include_archived is true or false."));
    }
    QJsonArray list;
    for (const Project& p : std::as_const(m_projects)) {
        const QJsonObject& f = p.fixture;
        list.append(QJsonObject{{QStringLiteral("id"), p.id},
                                {QStringLiteral("name"), p.name},
                                {QStringLiteral("slug"), f.value(QStringLiteral("slug"))},
                                {QStringLiteral("status"), QStringLiteral("active")},
                                {QStringLiteral("stage"), QStringLiteral("growth")},
                                {QStringLiteral("website_url"), f.value(QStringLiteral("website_url"))},
                                {QStringLiteral("default_currency"), f.value(QStringLiteral("default_currency"))},
                                {QStringLiteral("owner_user_id"), userID}});
    }
    return jsonAnswer(list);
}

ScriptedResponse DevServer::portfolio(const ScriptedRequest& request, const QStringList&)
{
    // One to four digits without a leading zero, then "d": 1d to 9999d. "030d" and "30" do not
    // match, and a missing range is matched as an empty text and refused.
    static const QRegularExpression rangeKey(QStringLiteral("^([1-9][0-9]{0,3})d$"));
    const QRegularExpressionMatch range =
        rangeKey.match(request.queryValue(QStringLiteral("range")).value_or(QString()));
    const std::optional<int> points = boundedNumber(request.queryValue(QStringLiteral("trend_points")), 1, 500);
    if (!range.hasMatch() || !points) {
        return errorAnswer(400, QStringLiteral("Give a range such as 30d and trend_points from 1 to 500."));
    }
    const int days = range.captured(1).toInt();
    // Read once, so that the end of the range, the last point of each trend and as_of are the same
    // instant.
    const qint64 t = now();
    QJsonArray projects;
    for (const Project& p : std::as_const(m_projects)) {
        QJsonArray metrics;
        for (const auto& value : p.fixture.value(QStringLiteral("metrics")).toArray()) {
            const QJsonObject m = value.toObject();
            const double current = m.value(QStringLiteral("value")).toDouble();
            const double previous = m.value(QStringLiteral("previous")).toDouble();
            QJsonArray trend;
            // Counts down, so the oldest point comes first and the last one, with i = 0, falls on
            // now. With 30d and 30 points the first lies 29 days back.
            for (int i = *points - 1; i >= 0; --i) {
                const qint64 at = t - i * (days * dayMillis / *points);
                // Goes from 0 at the oldest point to 1 at the newest. A single point takes 1,
                // which avoids a division by zero and shows the current value.
                const double share = *points > 1 ? double(*points - 1 - i) / double(*points - 1) : 1.0;
                // A straight line from the previous value to the current one: from 100 to 200 with
                // 5 points, the middle one is 150. The noise below moves it by up to 6 percent
                // either way. It depends on the point's place and not on the time, so the curve
                // keeps its shape between reads.
                const double step = previous + (current - previous) * share;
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
                     {QStringLiteral("direction"), QStringLiteral("up")},
                     {QStringLiteral("change"), QJsonObject{{QStringLiteral("state"), m.value(QStringLiteral("state"))},
                                                            {QStringLiteral("pct"), m.value(QStringLiteral("pct"))},
                                                            {QStringLiteral("abs"), current - previous},
                                                            {QStringLiteral("current_value"), current},
                                                            {QStringLiteral("previous_value"), previous}}}}},
                {QStringLiteral("definition"),
                 QJsonObject{{QStringLiteral("label"), m.value(QStringLiteral("label"))},
                             {QStringLiteral("direction"), QStringLiteral("up")},
                             {QStringLiteral("shape"), m.value(QStringLiteral("shape"))}}},
            });
        }
        // Counted from the live list, so pending_actions drops as soon as an item is decided.
        int waiting = 0;
        for (const auto& item : std::as_const(m_work)) {
            waiting += item.toObject().value(QStringLiteral("project_id")).toString() == p.id ? 1 : 0;
        }
        // The first metric in the fixture is taken as the primary one, so the order there matters.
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
    // Each project counts as a hit of the read model, so the client sees complete figures with
    // nothing stale.
    return jsonAnswer(QJsonObject{
        {QStringLiteral("schema_version"), QStringLiteral("1")},
        {QStringLiteral("as_of"), t},
        {QStringLiteral("range"), QJsonObject{{QStringLiteral("key"), range.captured(0)},
                                              {QStringLiteral("start_at"), t - days * dayMillis},
                                              {QStringLiteral("end_at"), t}}},
        {QStringLiteral("projects"), projects},
        {QStringLiteral("read_model"), QJsonObject{{QStringLiteral("hit_count"), int(m_projects.size())},
                                                   {QStringLiteral("miss_count"), 0},
                                                   {QStringLiteral("stale"), false}}},
    });
}

ScriptedResponse DevServer::controlTower(const ScriptedRequest& request, const QStringList&)
{
    // One project's live snapshot: "project_id" names the project, "collections" the lists wanted.
    const std::optional<QString> projectID = request.queryValue(QStringLiteral("project_id"));
    if (!projectID || projectID->isEmpty()) {
        return errorAnswer(400, QStringLiteral("project_id is required."));
    }
    const Project* p = project(*projectID);
    if (!p) {
        return errorAnswer(404, QStringLiteral("No such project."));
    }
    // Without the parameter all collections are sent.
    QStringList wanted = knownCollections();
    if (const std::optional<QString> asked = request.queryValue(QStringLiteral("collections"))) {
        // One unknown name refuses the whole request. An empty parameter does too, since splitting
        // it gives a single empty name.
        wanted = asked->split(QLatin1Char(','));
        for (const QString& name : std::as_const(wanted)) {
            if (!knownCollections().contains(name)) {
                return errorAnswer(400, QStringLiteral("Unknown collection: ") + name);
            }
        }
    }
    const qint64 t = now();
    QJsonObject snapshot{{QStringLiteral("included_collections"), QJsonArray::fromStringList(wanted)}};
    const QJsonArray metrics = p->fixture.value(QStringLiteral("metrics")).toArray();
    for (const QString& name : std::as_const(wanted)) {
        QJsonArray list;
        // Both collections are made from the same fixture metrics. Snapshots carry the previous
        // value and the change, events just the value and when it was seen.
        if (name == QLatin1String("metric_snapshots") || name == QLatin1String("metric_events")) {
            const bool snapshots = name == QLatin1String("metric_snapshots");
            for (const auto& value : metrics) {
                const QJsonObject m = value.toObject();
                const QString key = m.value(QStringLiteral("key")).toString();
                const double current = m.value(QStringLiteral("value")).toDouble();
                const double previous = m.value(QStringLiteral("previous")).toDouble();
                // The prefix keeps the two collections from sharing ids: for project p-01 and a
                // metric named k they are ms-p-01-k and me-p-01-k.
                QJsonObject row{{QStringLiteral("id"), (snapshots ? QStringLiteral("ms-") : QStringLiteral("me-")) +
                                                           p->id + QLatin1Char('-') + key},
                                {QStringLiteral("project_id"), p->id},
                                {QStringLiteral("metric_key"), key},
                                {QStringLiteral("source"), QString()},
                                {QStringLiteral("channel"), QString()},
                                {QStringLiteral("surface"), QString()},
                                {QStringLiteral("unit"), m.value(QStringLiteral("unit"))},
                                {QStringLiteral("window_end"), t},
                                {QStringLiteral("create_at"), m_startedAt}};
                if (snapshots) {
                    row.insert(QStringLiteral("value"), current);
                    row.insert(QStringLiteral("previous_value"), previous);
                    row.insert(QStringLiteral("delta_abs"), current - previous);
                    row.insert(QStringLiteral("delta_pct"), m.value(QStringLiteral("pct")));
                    row.insert(QStringLiteral("update_at"), t);
                } else {
                    row.insert(QStringLiteral("metric_value"), current);
                    row.insert(QStringLiteral("observed_at"), t);
                }
                list.append(row);
            }
        } else if (name == QLatin1String("action_queue")) {
            for (const auto& item : std::as_const(m_work)) {
                if (item.toObject().value(QStringLiteral("project_id")).toString() == p->id) {
                    list.append(item);
                }
            }
        } else if (name == QLatin1String("integrations")) {
            // Three connected entries, to agree with the connected_sources of 3 in the portfolio.
            for (int i = 0; i < 3; ++i) {
                list.append(QJsonObject{{QStringLiteral("status"), QStringLiteral("connected")},
                                        {QStringLiteral("delete_at"), 0}});
            }
        }
        // No alerts and no experiments: the portfolio's counts say so too.
        snapshot.insert(name, list);
    }
    return jsonAnswer(snapshot);
}

// Answers for several projects at once. A malformed request refuses the whole batch, while an
// unknown project only gets an entry under "errors" and the others are still answered. Results are
// keyed by project id, so if a project is named twice the later request replaces the earlier one.
ScriptedResponse DevServer::liveBatch(const ScriptedRequest& request, const QStringList&)
{
    const std::optional<QJsonObject> body = objectBody(request);
    const QJsonArray items = body ? body->value(QStringLiteral("requests")).toArray() : QJsonArray();
    // The array test is needed on its own, because a missing or wrong "requests" would otherwise
    // pass as an empty list.
    if (!body || !body->value(QStringLiteral("requests")).isArray() || items.size() > maxBatchProjects) {
        return errorAnswer(400, QStringLiteral("Send at most 24 requests under \"requests\"."));
    }
    const qint64 t = now();
    const qint64 thisMinute = minuteStart(t);
    QJsonObject results;
    QJsonObject errors;
    for (const auto& value : items) {
        const QJsonObject item = value.toObject();
        const QJsonObject asked = item.value(QStringLiteral("request")).toObject();
        const QString projectID = item.value(QStringLiteral("project_id")).toString();
        if (projectID.isEmpty() || !asked.value(QStringLiteral("subwindows")).isArray()) {
            return errorAnswer(400, QStringLiteral("Each request names a project_id and its subwindows."));
        }
        const Project* p = project(projectID);
        if (!p) {
            errors.insert(projectID, QStringLiteral("No such project."));
            continue;
        }
        // The usual number online, scaled by 0.8 up to almost 1.2: for 50 the answer lies between
        // 40 and 60. The minute is the salt, so the figure holds still until the next one begins.
        const int online = std::max(0, int(std::round(p->online * (0.8 + 0.4 * noise(p->id, thisMinute)))));
        QJsonArray windows;
        for (const auto& window : asked.value(QStringLiteral("subwindows")).toArray()) {
            const QJsonObject w = window.toObject();
            // A window starts at "since", or "window_millis" before now.
            const qint64 start = w.contains(QStringLiteral("since"))
                                     ? qint64(w.value(QStringLiteral("since")).toDouble())
                                     : t - qint64(w.value(QStringLiteral("window_millis")).toDouble());
            // Uses the project's usual number online and not the varied one above; otherwise the
            // views of past minutes would change with each new minute.
            const double views = pageViewsSince(p->id, p->online, start, t);
            windows.append(QJsonObject{{QStringLiteral("key"), w.value(QStringLiteral("key"))},
                                       {QStringLiteral("window_start"), start},
                                       {QStringLiteral("online_count"), online},
                                       {QStringLiteral("visitor_count"), std::round(views * 0.6)},
                                       {QStringLiteral("page_view_count"), views}});
        }
        // A missing limit, or one that is not a whole number, means 10. Zero and negative numbers
        // become 1.
        const int limit = std::max(1, asked.value(QStringLiteral("limit")).toInt(10));
        // The share falls with the rank: 60 online and a share of 0.5 give 30, 15 and 10 for the
        // first three names. The names come from the fixture, best first.
        const auto rows = [&](const QString& key, double share) {
            QJsonArray list;
            const QJsonArray names = p->fixture.value(key).toArray();
            for (qsizetype i = 0; i < names.size() && i < limit; ++i) {
                const QString name = names.at(i).toString();
                list.append(QJsonObject{{QStringLiteral("key"), name},
                                        {QStringLiteral("label"), name},
                                        {QStringLiteral("visitor_count"), std::round(online * share / double(i + 1))}});
            }
            return list;
        };
        results.insert(projectID, QJsonObject{{QStringLiteral("project_id"), projectID},
                                              {QStringLiteral("generated_at"), t},
                                              {QStringLiteral("online_count"), online},
                                              {QStringLiteral("current_pages"), rows(QStringLiteral("pages"), 0.5)},
                                              {QStringLiteral("sources"), rows(QStringLiteral("sources"), 0.6)},
                                              {QStringLiteral("subwindows"), windows}});
    }
    return jsonAnswer(QJsonObject{{QStringLiteral("results"), results}, {QStringLiteral("errors"), errors}});
}

// Gives running totals per hour since midnight in the client's zone, per project and for all
// together, with a band of usual values beside them.
ScriptedResponse DevServer::today(const ScriptedRequest& request, const QStringList&)
{
    // The day of the zone asked for; an unknown zone counts as UTC.
    QTimeZone zone(request.queryValue(QStringLiteral("tz")).value_or(QString()).toUtf8());
    if (!zone.isValid()) {
        zone = QTimeZone::utc();
    }
    const qint64 t = now();
    // Midnight has to be taken in the zone itself: the same instant can belong to different dates
    // in different zones.
    const qint64 dayStart =
        QDateTime(QDateTime::fromMSecsSinceEpoch(t, zone).date(), QTime(0, 0), zone).toMSecsSinceEpoch();
    // The hour under way counts as a bucket, so at 10:30 on an ordinary day there are 11.
    const int buckets = int((t - dayStart) / hourMillis) + 1;
    // Visitors and sign-ups per hour, from each project's usual traffic.
    const auto metric = [&](const QString& key, double perOnline) {
        QJsonArray series;
        QList<double> totals(buckets, 0);
        double total = 0;
        for (const Project& p : std::as_const(m_projects)) {
            QJsonArray cumulative;
            double sum = 0;
            for (int i = 0; i < buckets; ++i) {
                // The noise depends on the hour's own start, so past hours keep their value on
                // later reads. For 10 online and a factor of 4.0, an hour adds between 20 and 60.
                sum += std::round(p.online * perOnline * (0.5 + noise(p.id + key, dayStart + i * hourMillis)));
                cumulative.append(sum);
                // The sum so far is added, not the hour's own count, so the totals are already
                // cumulative and need no second pass.
                totals[i] += sum;
            }
            total += sum;
            series.append(QJsonObject{{QStringLiteral("project_id"), p.id},
                                      {QStringLiteral("available"), true},
                                      {QStringLiteral("value"), sum},
                                      {QStringLiteral("cumulative"), cumulative}});
        }
        QJsonArray cumulative;
        QJsonArray low;
        QJsonArray median;
        QJsonArray high;
        // The band is a fixed share of the totals: 100 gives a low of 80, a median of 97 and a
        // high of 120, so the day always looks slightly better than usual.
        for (const double value : std::as_const(totals)) {
            cumulative.append(value);
            low.append(std::round(value * 0.8));
            median.append(std::round(value * 0.97));
            high.append(std::round(value * 1.2));
        }
        return QJsonObject{{QStringLiteral("metric_key"), key},
                           {QStringLiteral("projects"), series},
                           {QStringLiteral("total"),
                            QJsonObject{{QStringLiteral("available"), true},
                                        {QStringLiteral("value"), total},
                                        {QStringLiteral("cumulative"), cumulative},
                                        {QStringLiteral("typical"), QJsonObject{{QStringLiteral("low"), low},
                                                                                {QStringLiteral("median"), median},
                                                                                {QStringLiteral("high"), high}}}}}};
    };
    // Names the zone really used, so a client that sent an unknown one sees that it got UTC.
    return jsonAnswer(QJsonObject{{QStringLiteral("time_zone"), QString::fromUtf8(zone.id())},
                                  {QStringLiteral("day_start"), dayStart},
                                  {QStringLiteral("as_of"), t},
                                  {QStringLiteral("bucket_millis"), hourMillis},
                                  {QStringLiteral("metrics"), QJsonArray{metric(QStringLiteral("visitors"), 4.0),
                                                                         metric(QStringLiteral("signups"), 0.05)}}});
}

// Reads in two ways. Without a cursor it returns the newest events, newest first; with one it
// returns those after it, oldest first, so that a client can page forward. Either answer holds the
// cursor for the next call.
ScriptedResponse DevServer::activity(const ScriptedRequest& request, const QStringList&)
{
    const std::optional<int> limit = boundedNumber(request.queryValue(QStringLiteral("limit")), 1, 1000);
    if (!limit) {
        return errorAnswer(400, QStringLiteral("limit is a number from 1."));
    }
    // Limits up to 1000 are accepted but shortened: asking for 500 returns at most 100.
    const int pageSize = std::min(*limit, maxActivityPage);
    QJsonArray events;
    bool more = false;
    // Stands when no cursor was sent: the client goes on from the newest event and is not led back
    // to older ones.
    int cursor = m_activitySequence;
    if (const std::optional<QString> after = request.queryValue(QStringLiteral("after"))) {
        // A cursor is the number of the last event read ("c-" and the number); one this stream
        // never gave out is refused.
        static const QRegularExpression form(QStringLiteral("^c-(0|[1-9][0-9]{0,8})$"));
        const QRegularExpressionMatch match = form.match(*after);
        // Nine digits at most, so the number fits an int. "c-0" is valid and reads all events
        // still held, while a number above the newest event is refused.
        if (!match.hasMatch() || match.captured(1).toInt() > m_activitySequence) {
            return errorAnswer(400, QStringLiteral("This activity cursor is not known."));
        }
        cursor = match.captured(1).toInt();
        for (const auto& value : std::as_const(m_activity)) {
            const QJsonObject event = value.toObject();
            if (activityNumber(event) <= cursor) {
                continue;
            }
            // Set only when another unread event is at hand, so a page that is filled by the very
            // last event does not claim more. With events 1 to 7, a cursor of c-2 and a limit of
            // 3, the page holds 3, 4 and 5, has_more is true and the next cursor is c-5.
            if (events.size() == pageSize) {
                more = true;
                break;
            }
            events.append(event);
            cursor = activityNumber(event);
        }
    } else {
        // From the start: the newest events, newest first.
        for (qsizetype i = m_activity.size() - 1; i >= 0 && events.size() < pageSize; --i) {
            events.append(m_activity.at(i));
        }
    }
    return jsonAnswer(QJsonObject{{QStringLiteral("events"), events},
                                  {QStringLiteral("has_more"), more},
                                  {QStringLiteral("cursor"), QStringLiteral("c-%1").arg(cursor)}});
}

ScriptedResponse DevServer::notes(const ScriptedRequest&, const QStringList&)
{
    return jsonAnswer(QJsonObject{{QStringLiteral("notes"), m_notes}});
}

// Lists a project's waiting items in the order they were added, cut at the limit.
ScriptedResponse DevServer::workPage(const ScriptedRequest& request, const QStringList& captures)
{
    if (!project(captures.at(0))) {
        return errorAnswer(404, QStringLiteral("No such project."));
    }
    const std::optional<int> limit = boundedNumber(request.queryValue(QStringLiteral("limit")), 1, 100);
    // A missing view compares unequal to "active", so it is refused like a wrong one.
    if (request.queryValue(QStringLiteral("view")) != QStringLiteral("active") || !limit) {
        return errorAnswer(400, QStringLiteral("Ask for view=active with a limit from 1 to 100."));
    }
    QJsonArray items;
    for (const auto& value : std::as_const(m_work)) {
        if (value.toObject().value(QStringLiteral("project_id")).toString() == captures.at(0) &&
            items.size() < *limit) {
            items.append(value);
        }
    }
    return jsonAnswer(QJsonObject{{QStringLiteral("items"), items}});
}

// Takes an item off the list for good; approving and rejecting differ only in the status returned.
// Other words in the place of the decision are answered like an unknown path.
ScriptedResponse DevServer::decideWork(const ScriptedRequest& request, const QStringList& captures)
{
    const QString& decision = captures.at(2);
    if (decision != QLatin1String("approve") && decision != QLatin1String("reject")) {
        return errorAnswer(404, QStringLiteral("No such resource."));
    }
    if (!objectBody(request)) {
        return errorAnswer(400, QStringLiteral("Send a JSON object."));
    }
    for (qsizetype i = 0; i < m_work.size(); ++i) {
        const QJsonObject item = m_work.at(i).toObject();
        // Both ids must fit, so an item cannot be decided through another project's path.
        if (item.value(QStringLiteral("id")).toString() == captures.at(1) &&
            item.value(QStringLiteral("project_id")).toString() == captures.at(0)) {
            m_work.removeAt(i);
            // Announced after the removal, so a client that reads the list again on hearing of it
            // no longer finds the item. The return that follows also ends the loop, whose index
            // the removal has shifted.
            announceChange(QStringLiteral("project"), captures.at(0), {QStringLiteral("action_queue")});
            return jsonAnswer(QJsonObject{{QStringLiteral("status"), decision == QLatin1String("approve")
                                                                         ? QStringLiteral("approved")
                                                                         : QStringLiteral("rejected")}});
        }
    }
    // Reached as well when the item never existed; decided items are not remembered, so the two
    // look the same.
    return errorAnswer(404, QStringLiteral("This item is already decided."));
}

// --- the assistant: a question makes a run that answers after two reads; Stop cancels it ----------

QJsonObject DevServer::runJson(const QString& id) const
{
    const AssistantRun run = m_runs.value(id);
    QJsonObject json{{QStringLiteral("run_id"), id}, {QStringLiteral("project_id"), run.projectID}};
    // Comes before the count of reads, so a cancelled run never shows an answer, however often it
    // was read.
    if (run.canceled) {
        json.insert(QStringLiteral("status"), QStringLiteral("canceled"));
        return json;
    }
    // The count goes up before this is called for a read: the answer to the question says queued
    // (0), the first read running (1), and the second one succeeded (2).
    if (run.reads < 2) {
        json.insert(QStringLiteral("status"), run.reads == 0 ? QStringLiteral("queued") : QStringLiteral("running"));
        return json;
    }
    // The answer is Markdown with a heading, a table and a list. The empty strings become blank
    // lines, which set the table and the list apart from the text around them.
    QStringList lines{QStringLiteral("## Your portfolio"),
                      QStringLiteral("You asked: *") + run.question + QLatin1Char('*'), QString(),
                      QStringLiteral("| Project | Visitors online |"), QStringLiteral("|---|---:|")};
    for (const Project& project : std::as_const(m_projects)) {
        lines.append(QStringLiteral("| ") + project.name + QStringLiteral(" | ") + QString::number(project.online) +
                     QStringLiteral(" |"));
    }
    lines << QString() << QStringLiteral("- Traffic is **steady** across the board.")
          << QStringLiteral("- Open the [board](") + baseURL().toString() +
                 QStringLiteral("/app/pelorin/projects) for details.");
    // The output is JSON inside a JSON string, so the client has to parse output_json a second
    // time.
    const QJsonObject output{{QStringLiteral("answer"), lines.join(QLatin1Char('\n'))}};
    json.insert(QStringLiteral("status"), QStringLiteral("succeeded"));
    json.insert(QStringLiteral("output_json"), QString::fromUtf8(compact(output)));
    return json;
}

// Shared by both ways of asking. The answer has the form a later read gives, with status queued,
// so the client can take the run id from it and start polling.
ScriptedResponse DevServer::startRun(const QString& projectID, const QString& question)
{
    const QString id = QStringLiteral("run-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    m_runs.insert(id, AssistantRun{projectID, question});
    return jsonAnswer(runJson(id), 201);
}

ScriptedResponse DevServer::askPortfolio(const ScriptedRequest& request, const QStringList&)
{
    const std::optional<QJsonObject> body = objectBody(request);
    // The prompt must hold more than spaces. The other three fields only have to be text; nothing
    // here uses them further.
    if (!body || !isNonEmptyText(body->value(QStringLiteral("operator_prompt"))) ||
        !body->value(QStringLiteral("correlation_id")).isString() ||
        !body->value(QStringLiteral("conversation_id")).isString() ||
        !body->value(QStringLiteral("surface")).isString()) {
        return errorAnswer(400, QStringLiteral("Send operator_prompt, correlation_id, conversation_id and surface."));
    }
    if (m_projects.isEmpty()) {
        return errorAnswer(404, QStringLiteral("There is no project to ask about."));
    }
    // The run belongs to the first project the user owns: all of them here.
    return startRun(m_projects.first().id, body->value(QStringLiteral("operator_prompt")).toString());
}

ScriptedResponse DevServer::askProject(const ScriptedRequest& request, const QStringList& captures)
{
    if (!project(captures.at(0))) {
        return errorAnswer(404, QStringLiteral("No such project."));
    }
    const std::optional<QJsonObject> body = objectBody(request);
    // Stays empty when the body or its view_context is not an object, and then the comparisons
    // below fail.
    const QJsonObject context = body ? body->value(QStringLiteral("view_context")).toObject() : QJsonObject();
    // The project is named twice, in the path and in view_context, and the two must agree.
    if (!body || body->value(QStringLiteral("trigger")) != QStringLiteral("chat") ||
        !isNonEmptyText(body->value(QStringLiteral("operator_prompt"))) ||
        !body->value(QStringLiteral("correlation_id")).isString() ||
        !body->value(QStringLiteral("conversation_id")).isString() ||
        context.value(QStringLiteral("project_id")) != captures.at(0) ||
        context.value(QStringLiteral("schema_version")) != QStringLiteral("pelorin.view_context.v1")) {
        return errorAnswer(400, QStringLiteral("Send a chat orchestration with this project's view_context."));
    }
    return startRun(captures.at(0), body->value(QStringLiteral("operator_prompt")).toString());
}

// Reading moves the run on, which is what makes polling end. There is no timer behind it.
ScriptedResponse DevServer::assistantRun(const ScriptedRequest& request, const QStringList& captures)
{
    const auto run = m_runs.find(captures.at(1));
    // A run asked for under the wrong project looks just like one that does not exist.
    if (run == m_runs.end() || run->projectID != captures.at(0)) {
        return errorAnswer(404, QStringLiteral("No such run."));
    }
    const std::optional<QString> projection = request.queryValue(QStringLiteral("projection"));
    if (projection && *projection != QLatin1String("artifacts")) {
        return errorAnswer(400, QStringLiteral("The only projection is artifacts."));
    }
    // Comes after the checks, so a refused read does not bring the run closer to its answer.
    ++run->reads;
    return jsonAnswer(runJson(captures.at(1)));
}

ScriptedResponse DevServer::cancelRun(const ScriptedRequest& request, const QStringList& captures)
{
    const auto run = m_runs.find(captures.at(1));
    if (run == m_runs.end() || run->projectID != captures.at(0)) {
        return errorAnswer(404, QStringLiteral("No such run."));
    }
    const std::optional<QJsonObject> body = objectBody(request);
    if (!body || !body->value(QStringLiteral("reason")).isString()) {
        return errorAnswer(400, QStringLiteral("Give a reason."));
    }
    // The run stays in the list, so later reads report it as canceled. Cancelling again gives the
    // same answer, and a run that had finished turns canceled too.
    run->canceled = true;
    return jsonAnswer(QJsonObject{{QStringLiteral("status"), QStringLiteral("canceled")}});
}

// --- browser sign-in: the approval page approves; so do a few polls ---------------------------------

ScriptedResponse DevServer::signInStart(const ScriptedRequest& request, const QStringList&)
{
    if (!objectBody(request)) {
        return errorAnswer(400, QStringLiteral("Send a JSON object."));
    }
    // Letters and digits only: the app shows the id in groups of six as the sign-in code.
    const QString device = randomText(12, u"ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    // The poll token is separate from the device id because the id goes into the browser's
    // address, while the token is returned to the app alone. The request stays open for ten
    // minutes.
    const SignIn signIn{randomText(32, u"0123456789abcdef"), now() + 10 * minuteMillis};
    m_signIns.insert(device, signIn);
    // The client opens approve_url in a browser and meanwhile polls signInStatus with the id and
    // the token.
    return jsonAnswer(QJsonObject{
        {QStringLiteral("device_id"), device},
        {QStringLiteral("poll_token"), signIn.pollToken},
        {QStringLiteral("approve_url"), baseURL().toString() + QStringLiteral("/login/approve?device=") + device},
        {QStringLiteral("expires_at"), signIn.expiresAt},
        {QStringLiteral("poll_interval_ms"), 1000}});
}

// Moves a sign-in from pending to approved and then to consumed. The answers carry status 200
// whatever the state; the word in the body tells them apart.
ScriptedResponse DevServer::signInStatus(const ScriptedRequest& request, const QStringList&)
{
    const std::optional<QJsonObject> body = objectBody(request);
    if (!body || !body->value(QStringLiteral("device_id")).isString() ||
        !body->value(QStringLiteral("poll_token")).isString()) {
        return errorAnswer(400, QStringLiteral("Send device_id and poll_token."));
    }
    const auto status = [](const char* word) {
        return jsonAnswer(QJsonObject{{QStringLiteral("status"), QString::fromLatin1(word)}});
    };
    const auto signIn = m_signIns.find(body->value(QStringLiteral("device_id")).toString());
    // An unknown device, a wrong poll token and a request past its time all give the same answer.
    // The instant expiresAt itself is already too late.
    if (signIn == m_signIns.end() || signIn->pollToken != body->value(QStringLiteral("poll_token")).toString() ||
        now() >= signIn->expiresAt) {
        return status("expired");
    }
    // The token is handed out once. A poll after that learns only that the sign-in was used.
    if (signIn->consumed) {
        return status("consumed");
    }
    // Polls are counted just while the page has not approved. With pendingPolls at 2 the first two
    // answers are pending and the third is approved; with 0 the first poll already succeeds.
    if (!signIn->approved && ++signIn->polls <= m_options.pendingPolls) {
        return status("pending");
    }
    // Set before the answer goes out, so the next poll cannot get the token again. The token
    // travels in a header and not in the body.
    signIn->consumed = true;
    return status("approved").withHeader("Token", m_token.toUtf8());
}

// --- releases ---------------------------------------------------------------------------------------

QByteArray DevServer::publishedFile(const QString& name) const
{
    // Without a releases folder: this build's own version, so the app finds itself up to date.
    const QString version = QString::fromLatin1(build::version);
    const QString zip = QStringLiteral("Pelorin-Helper-") + version + QStringLiteral(".zip");
    // The archive is empty but valid, so a client that downloads it gets a file that fits the
    // manifest.
    if (name == zip) {
        return m_emptyRelease;
    }
    if (name == manifestName) {
        // Digest and size are computed from the same bytes that are served as the zip, so the two
        // cannot drift apart.
        return compact(QJsonObject{
            {QStringLiteral("bundle_id"), QString::fromLatin1(build::appID)},
            {QStringLiteral("version"), version},
            {QStringLiteral("zip"),
             QJsonObject{
                 {QStringLiteral("file"), zip},
                 {QStringLiteral("sha256"),
                  QString::fromLatin1(QCryptographicHash::hash(m_emptyRelease, QCryptographicHash::Sha256).toHex())},
                 {QStringLiteral("bytes"), int(m_emptyRelease.size())}}}});
    }
    // Empty means no such file; download() turns it into a 404.
    return {};
}

// Serves files from the releases folder, or the made-up release when no folder is set. With a
// folder, publishedFile is not asked, so the manifest has to be in the folder too.
ScriptedResponse DevServer::download(const ScriptedRequest&, const QStringList& captures)
{
    const QString& name = captures.at(0);
    QByteArray body;
    // Checked before the name is joined to the folder, so that it cannot lead out of it.
    if (isPlainFileName(name)) {
        if (m_options.releasesFolder.isEmpty()) {
            body = publishedFile(name);
        } else if (QFile file(QDir(m_options.releasesFolder).filePath(name)); file.open(QIODevice::ReadOnly)) {
            body = file.readAll();
        }
    }
    // Covers a refused name, a file that cannot be opened and an empty file alike.
    if (body.isEmpty()) {
        return errorAnswer(404, QStringLiteral("No such file."));
    }
    // A manifest served as application/json also gets an ETag in dispatch, which a zip does not.
    const QByteArray type = name.endsWith(QStringLiteral(".json")) ? "application/json" : "application/zip";
    return ScriptedResponse{200, {{"Content-Type", type}}, body};
}

// --- the pages the app opens in the browser -----------------------------------------------------------

ScriptedResponse DevServer::homePage(const ScriptedRequest&, const QStringList&)
{
    return page(QStringLiteral("Pelorin"), QStringLiteral("The stand-in service is running. The board is at "
                                                          "/app/pelorin/projects."));
}

ScriptedResponse DevServer::boardPage(const ScriptedRequest& request, const QStringList&)
{
    // The board of the whole portfolio, or of one project (also where a work item is reviewed).
    const std::optional<QString> projectID = request.queryValue(QStringLiteral("project_id"));
    // Just a missing parameter means the whole board. An empty one is looked up like an id and
    // gives the 404 page.
    if (!projectID) {
        QStringList names;
        for (const Project& p : std::as_const(m_projects)) {
            names.append(p.name);
        }
        return page(QStringLiteral("Pelorin board"), QStringLiteral("The board of your portfolio: ") +
                                                         names.join(QStringLiteral(", ")) + QLatin1Char('.'));
    }
    const Project* p = project(*projectID);
    if (!p) {
        return page(QStringLiteral("No such project"),
                    QStringLiteral("This board has no project ") + *projectID + QLatin1Char('.'), 404);
    }
    int waiting = 0;
    for (const auto& item : std::as_const(m_work)) {
        waiting += item.toObject().value(QStringLiteral("project_id")).toString() == p->id ? 1 : 0;
    }
    // Both values go into one arg() call, which fills the places in a single pass, so a "%2" in a
    // project's name stays as it is.
    return page(p->name + QStringLiteral(" · Pelorin board"),
                QStringLiteral("The board of %1: its figures, and %2 waiting for approval, to review here.")
                    .arg(p->name, waiting == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(waiting)));
}

// Opened in the browser from approve_url. Loading the page is the approval; there is no button to
// press.
ScriptedResponse DevServer::approvalPage(const ScriptedRequest& request, const QStringList&)
{
    const auto signIn = m_signIns.find(request.queryValue(QStringLiteral("device")).value_or(QString()));
    // A sign-in whose token was already fetched counts as closed, like one that is unknown or too
    // old.
    if (signIn == m_signIns.end() || signIn->consumed || now() >= signIn->expiresAt) {
        return page(QStringLiteral("Sign-in request expired"),
                    QStringLiteral("This sign-in request is no longer open. Start a new one in the app."), 404);
    }
    // Only marks the sign-in; the app gets the token with its next poll. Loading the page again
    // before that changes nothing.
    signIn->approved = true;
    return page(QStringLiteral("Sign in to Pelorin"),
                QStringLiteral("Sign-in approved for ") + QStringLiteral("demo@pelorin.invalid") +
                    QStringLiteral(". You can close this page and return to the app."));
}

// --- the stand-in's own control ----------------------------------------------------------------------

ScriptedResponse DevServer::newWork(const ScriptedRequest& request, const QStringList&)
{
    // Without a project_id the item goes to the first project. With no projects at all the id is
    // empty, and the check below answers 404.
    const QString projectID = request.queryValue(QStringLiteral("project_id"))
                                  .value_or(m_projects.isEmpty() ? QString() : m_projects.first().id);
    if (!project(projectID)) {
        return errorAnswer(404, QStringLiteral("No such project."));
    }
    return jsonAnswer(addWorkItem(projectID), 201);
}

QJsonObject DevServer::addWorkItem(const QString& projectID)
{
    // Takes the templates in turn and starts over after the last: with three of them the fourth
    // item uses the first again.
    QJsonObject item = m_workTemplates.at(m_workSequence % m_workTemplates.size()).toObject();
    ++m_workSequence;
    // The count has already gone up, so the first id is w-new-1. Ids are not used again after an
    // item is decided.
    item.insert(QStringLiteral("id"), QStringLiteral("w-new-%1").arg(m_workSequence));
    item.insert(QStringLiteral("project_id"), projectID);
    item.insert(QStringLiteral("entity_id"), QStringLiteral("x-%1").arg(m_workSequence));
    item.insert(QStringLiteral("create_at"), now());
    item.insert(QStringLiteral("available_actions"), QJsonArray{QStringLiteral("approve"), QStringLiteral("reject")});
    // Added before the announcement, so a client that reads the queue at once finds the item.
    m_work.append(item);
    announceChange(QStringLiteral("project"), projectID, {QStringLiteral("action_queue")});
    return item;
}

// --- realtime -------------------------------------------------------------------------------------

void DevServer::send(int socket, const QJsonObject& frame)
{
    // The version is added here, so the callers leave it out and no frame goes without it.
    QJsonObject versioned = frame;
    versioned.insert(QStringLiteral("v"), 1);
    m_server.sendText(socket, QString::fromUtf8(compact(versioned)));
}

// Greets the client with what it may subscribe to. The hints come from advertisedHints, the list
// that subscriptions are filtered by.
void DevServer::webSocketConnected(int socket)
{
    // The entry has two uses: its key marks the socket as open for the heartbeat, and its value
    // counts the frames already handled.
    m_readFrames.insert(socket, 0);
    send(socket,
         QJsonObject{
             {QStringLiteral("type"), QStringLiteral("hello")},
             {QStringLiteral("protocol"), QString::fromLatin1(realtimeProtocol)},
             {QStringLiteral("connection_id"), QStringLiteral("dev-%1").arg(socket)},
             {QStringLiteral("capabilities"), QJsonArray{QStringLiteral("coalesced_ranges")}},
             {QStringLiteral("scopes"),
              QJsonArray{QJsonObject{{QStringLiteral("scope"), QStringLiteral("user")},
                                     {QStringLiteral("resume_status"), QStringLiteral("available")},
                                     {QStringLiteral("hints"),
                                      QJsonArray::fromStringList(advertisedHints(QStringLiteral("user")))}},
                         QJsonObject{{QStringLiteral("scope"), QStringLiteral("project")},
                                     {QStringLiteral("resume_status"), QStringLiteral("available")},
                                     {QStringLiteral("hints"),
                                      QJsonArray::fromStringList(advertisedHints(QStringLiteral("project")))}}}},
             {QStringLiteral("limits"), QJsonObject{{QStringLiteral("max_subscriptions"), 200}}},
             {QStringLiteral("heartbeat_ms"), heartbeatMillis},
         });
    if (!m_heartbeat.isActive()) {
        m_heartbeat.start();
    }
}

// Drops the socket's subscriptions, so that later announcements do not go through them. A client
// that connects again has to subscribe anew.
void DevServer::webSocketDisconnected(int socket)
{
    m_subscriptions.removeIf([socket](const Subscription& s) { return s.socket == socket; });
    m_readFrames.remove(socket);
    // With no socket left there is no one to ping; the next connection starts the timer again.
    if (m_readFrames.isEmpty()) {
        m_heartbeat.stop();
    }
}

// The server keeps the frames a socket has sent, and this works through those not yet seen, so it
// copes with several frames arriving per signal.
void DevServer::frameReceived(int socket)
{
    const QList<test::ScriptedFrame> frames = m_server.receivedFrames(socket);
    // A reference into the hash, so that the loop's progress is stored as it goes. Nothing called
    // in the loop may insert into or remove from m_readFrames while it is in use.
    int& handled = m_readFrames[socket];
    for (; handled < frames.size(); ++handled) {
        // A frame that is not a JSON object reads as an empty one; its type is then empty, and it
        // is passed over.
        const QJsonObject frame = QJsonDocument::fromJson(frames.at(handled).data).object();
        const QString type = frame.value(QStringLiteral("type")).toString();
        const QString subscriptionID = frame.value(QStringLiteral("subscription_id")).toString();
        if (type == QLatin1String("subscribe")) {
            const QJsonObject stream = frame.value(QStringLiteral("stream")).toObject();
            const QString scope = stream.value(QStringLiteral("scope")).toString();
            const QString id = stream.value(QStringLiteral("id")).toString();
            // A user stream is open to the demo user only, and a project stream needs a project
            // that exists.
            const bool allowed =
                (scope == QLatin1String("user") && id == userID) || (scope == QLatin1String("project") && project(id));
            if (!allowed) {
                send(socket, QJsonObject{{QStringLiteral("type"), QStringLiteral("error")},
                                         {QStringLiteral("code"), QStringLiteral("subscription_denied")},
                                         {QStringLiteral("retryable"), false},
                                         {QStringLiteral("subscription_id"), subscriptionID}});
                // Goes on to the next frame; the loop still counts this one as handled.
                continue;
            }
            // Hints the scope does not offer are dropped without an error.
            QStringList hints;
            for (const auto& hint : frame.value(QStringLiteral("hints")).toArray()) {
                if (advertisedHints(scope).contains(hint.toString())) {
                    hints.append(hint.toString());
                }
            }
            m_subscriptions.append(Subscription{subscriptionID, scope, id, hints, socket});
            // Resuming from the head itself goes on from there; any other cursor starts afresh.
            const QString key = scope + QLatin1Char(':') + id;
            // A stream without changes stands at 1, the same default announceChange counts from,
            // so the first change is revision 2.
            const QString head = QString::number(m_revisions.value(key, 1));
            const QJsonObject cursor = frame.value(QStringLiteral("cursor")).toObject();
            // Revisions travel as text, so a cursor that holds a number does not match and starts
            // afresh.
            const bool resuming = cursor.value(QStringLiteral("generation")) == m_generation &&
                                  cursor.value(QStringLiteral("revision")) == head;
            send(socket,
                 QJsonObject{
                     {QStringLiteral("type"), QStringLiteral("subscribed")},
                     {QStringLiteral("request_id"), frame.value(QStringLiteral("request_id"))},
                     {QStringLiteral("subscription_id"), subscriptionID},
                     {QStringLiteral("stream"), stream},
                     {QStringLiteral("authorization_binding"), QStringLiteral("dev")},
                     {QStringLiteral("resume_status"), resuming ? QStringLiteral("resuming") : QStringLiteral("fresh")},
                     {QStringLiteral("head"),
                      QJsonObject{{QStringLiteral("generation"), m_generation}, {QStringLiteral("revision"), head}}},
                 });
        } else if (type == QLatin1String("unsubscribe")) {
            // Clients choose the subscription ids, so two sockets may use the same one; only this
            // socket's entry goes. The answer is sent even when nothing was removed.
            m_subscriptions.removeIf(
                [&](const Subscription& s) { return s.id == subscriptionID && s.socket == socket; });
            send(socket, QJsonObject{{QStringLiteral("type"), QStringLiteral("unsubscribed")},
                                     {QStringLiteral("subscription_id"), subscriptionID}});
        }
        // "ack" and "pong" need no answer.
    }
}

// Keeps the connection in use. The client's pong is not waited for, so a silent socket is not
// closed here.
void DevServer::heartbeat()
{
    for (auto it = m_readFrames.cbegin(); it != m_readFrames.cend(); ++it) {
        if (m_server.isWebSocketConnected(it.key())) {
            send(it.key(), QJsonObject{{QStringLiteral("type"), QStringLiteral("ping")},
                                       {QStringLiteral("request_id"), QUuid::createUuid().toString(QUuid::Id128)}});
        }
    }
}

// Makes the data move on its own: each time either a work item or an activity event for a random
// project. Without projects it does nothing but set the timer again.
void DevServer::somethingHappened()
{
    if (!m_projects.isEmpty()) {
        const Project& p = m_projects.at(QRandomGenerator::global()->bounded(int(m_projects.size())));
        ++m_happenings;
        // Now and then new work waits for approval.
        if (m_happenings % 4 == 0 && m_work.size() < maxWaitingWork) {
            // Every fourth time, as long as fewer than five items wait. When the list is full,
            // this turn makes an event instead.
            addWorkItem(p.id);
        } else {
            // A new sign-up or payment; its project's stream and the user's hear of it.
            const bool payment = QRandomGenerator::global()->bounded(3) == 0;
            const QJsonArray sources = p.fixture.value(QStringLiteral("sources")).toArray();
            const qint64 t = now();
            QJsonObject event{
                {QStringLiteral("id"), QStringLiteral("e-%1").arg(++m_activitySequence)},
                {QStringLiteral("project_id"), p.id},
                {QStringLiteral("kind"), payment ? QStringLiteral("payment") : QStringLiteral("signup")},
                {QStringLiteral("occurred_at"), t},
                {QStringLiteral("recorded_at"), t},
                {QStringLiteral("label"), payment ? QStringLiteral("New order") : QStringLiteral("New sign-up")}};
            if (!sources.isEmpty()) {
                event.insert(QStringLiteral("acquisition_source"),
                             sources.at(QRandomGenerator::global()->bounded(int(sources.size()))));
            }
            if (payment) {
                // Amounts run from 20 to 99, since the upper bound of the random number is
                // excluded.
                event.insert(QStringLiteral("amount"), 20 + QRandomGenerator::global()->bounded(80));
                event.insert(QStringLiteral("currency"), p.fixture.value(QStringLiteral("default_currency")));
            }
            m_activity.append(event);
            // Dropped from the front, where the oldest events are. A client whose cursor lies
            // further back goes on from the oldest one still held.
            while (m_activity.size() > heldActivity) {
                m_activity.removeFirst();
            }
            // The event is stored by now, so a client that asks for the activity on hearing of the
            // change gets it.
            announceChange(QStringLiteral("project"), p.id, {QStringLiteral("activity")});
            announceHint(QStringLiteral("project"), p.id, QStringLiteral("live_traffic"));
            announceHint(QStringLiteral("user"), userID, QStringLiteral("pelorin_portfolio_kpis_updated"));
        }
    }
    // The next change follows after 20 to 60 seconds. The timer fires once per start, so without
    // this line the changes would stop.
    m_changes.start(20'000 + QRandomGenerator::global()->bounded(40'000));
}

// Tells the subscribers of one stream that some of its collections changed. The frame names the
// collections but not the new content, which the client reads over HTTP.
void DevServer::announceChange(const QString& scope, const QString& streamID, const QStringList& collections)
{
    const QString key = scope + QLatin1Char(':') + streamID;
    // The revision goes up even when no one is subscribed, so a client that comes back with an
    // older cursor can tell that it missed something.
    const qint64 revision = m_revisions.value(key, 1) + 1;
    m_revisions.insert(key, revision);
    const QJsonObject stream{{QStringLiteral("scope"), scope}, {QStringLiteral("id"), streamID}};
    const QString text = QString::number(revision);
    for (const Subscription& s : std::as_const(m_subscriptions)) {
        if (s.scope != scope || s.streamID != streamID || !m_server.isWebSocketConnected(s.socket)) {
            continue;
        }
        // One frame goes out per subscription, so a socket with two of them on this stream gets
        // two. Each covers a single revision, which is why its range starts and ends at the same
        // number.
        send(s.socket,
             QJsonObject{
                 {QStringLiteral("type"), QStringLiteral("change")},
                 {QStringLiteral("subscription_id"), s.id},
                 {QStringLiteral("authorization_binding"), QStringLiteral("dev")},
                 {QStringLiteral("durability"), QStringLiteral("durable")},
                 {QStringLiteral("stream"), stream},
                 {QStringLiteral("cursor"),
                  QJsonObject{{QStringLiteral("generation"), m_generation}, {QStringLiteral("revision"), text}}},
                 {QStringLiteral("payload_version"), 1},
                 {QStringLiteral("payload"),
                  QJsonObject{{QStringLiteral("from_revision"), text},
                              {QStringLiteral("through_revision"), text},
                              {QStringLiteral("changed_collections"), QJsonArray::fromStringList(collections)}}},
             });
    }
}

// Unlike a change, a hint has no revision and leaves no trace, so a client that was away does not
// learn of it later.
void DevServer::announceHint(const QString& scope, const QString& streamID, const QString& kind)
{
    for (const Subscription& s : std::as_const(m_subscriptions)) {
        // Besides the stream, the subscription must have asked for this kind of hint.
        if (s.scope != scope || s.streamID != streamID || !s.hints.contains(kind) ||
            !m_server.isWebSocketConnected(s.socket)) {
            continue;
        }
        send(s.socket, QJsonObject{
                           {QStringLiteral("type"), QStringLiteral("hint")},
                           {QStringLiteral("subscription_id"), s.id},
                           {QStringLiteral("authorization_binding"), QStringLiteral("dev")},
                           {QStringLiteral("stream"),
                            QJsonObject{{QStringLiteral("scope"), scope}, {QStringLiteral("id"), streamID}}},
                           {QStringLiteral("payload_version"), 1},
                           {QStringLiteral("payload"), QJsonObject{{QStringLiteral("kind"), kind}}},
                       });
    }
}

} // namespace pelorin::devserver
