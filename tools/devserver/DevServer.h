#pragma once

#include "support/ScriptedServer.h"

#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace pelorin::devserver {

// A stand-in Pelorin service on 127.0.0.1 for development, demos and the app's contract test: the
// API over HTTP and the realtime socket, answered from fixture files with figures that move, and a
// small HTML page for every link the app opens in the browser. Every route is written from the
// service's published contract (paths, query items, record keys); nothing here borrows the app's
// URL builder or decoders, so a fault on one side is not copied to the other. The routes are listed
// in one table, routeTable().
class DevServer final : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // 0: the projects of the fixture files; more: that many projects made from them.
        int projectCount = 0;
        // Send realtime changes, new activity and now and then new work.
        bool changes = true;
        // Browser sign-in polls answered "pending" before the approval.
        int pendingPolls = 2;
        // The release manifest and files published under /downloads/. Empty: a manifest of this
        // build's own version, so an update check finds the app up to date.
        QString releasesFolder;
    };

    // `captures` holds the {name} parts of the route's pattern, in order, percent-decoded.
    using Handler = test::ScriptedResponse (DevServer::*)(const test::ScriptedRequest& request,
                                                          const QStringList& captures);
    struct Route
    {
        QByteArray method;
        // A raw path whose segments may be "{name}" (one segment each).
        QString pattern;
        // Asks for the bearer token the server made at start (401 otherwise).
        bool authenticated;
        Handler handler;
    };

    explicit DevServer(Options options, QObject* parent = nullptr);
    ~DevServer() override;

    QUrl baseURL() const { return m_server.baseURL(); }
    const QString& token() const { return m_token; }
    test::ScriptedServer& server() { return m_server; }

    // Writes one JSON line per request (time, method, path, query, status, ms) to `log`.
    void setRequestLog(QIODevice* log) { m_requestLog = log; }

    // Every route the stand-in answers; anything else is 404.
    static const QList<Route>& routeTable();

    static constexpr const char* apiV4 = "/api/v4";
    static constexpr const char* appAPI = "/api/v4/pelorin";
    static constexpr const char* realtimePath = "/api/v4/realtime/websocket";
    static constexpr const char* realtimeProtocol = "pelorin.realtime.v1";

private:
    struct Project
    {
        QJsonObject fixture;
        QString id;
        QString name;
        int online = 0;
    };
    struct Subscription
    {
        QString id;
        QString scope;
        QString streamID;
        QStringList hints;
        int socket = -1;
    };
    struct AssistantRun
    {
        QString projectID;
        QString question;
        int reads = 0;
        bool canceled = false;
    };
    struct SignIn
    {
        QString pollToken;
        qint64 expiresAt = 0;
        int polls = 0;
        bool approved = false;
        bool consumed = false;
    };

    test::ScriptedResponse dispatch(const test::ScriptedRequest& request);
    test::ScriptedResponse route(const test::ScriptedRequest& request);
    std::optional<test::ScriptedResponse> upgrade(const test::ScriptedRequest& request);
    bool authorized(const test::ScriptedRequest& request) const;
    void logRequest(const test::ScriptedRequest& request, int status, double milliseconds);
    void loadFixtures();
    const Project* project(const QString& id) const;

    // The service's routes (the table in routeTable() names each one's path).
    test::ScriptedResponse currentUser(const test::ScriptedRequest&, const QStringList&);
    test::ScriptedResponse projects(const test::ScriptedRequest&, const QStringList&);
    test::ScriptedResponse portfolio(const test::ScriptedRequest&, const QStringList&);
    test::ScriptedResponse controlTower(const test::ScriptedRequest&, const QStringList&);
    test::ScriptedResponse liveBatch(const test::ScriptedRequest&, const QStringList&);
    test::ScriptedResponse today(const test::ScriptedRequest&, const QStringList&);
    test::ScriptedResponse activity(const test::ScriptedRequest&, const QStringList&);
    test::ScriptedResponse notes(const test::ScriptedRequest&, const QStringList&);
    test::ScriptedResponse workPage(const test::ScriptedRequest&, const QStringList&);
    test::ScriptedResponse decideWork(const test::ScriptedRequest&, const QStringList&);
    test::ScriptedResponse askPortfolio(const test::ScriptedRequest&, const QStringList&);
    test::ScriptedResponse askProject(const test::ScriptedRequest&, const QStringList&);
    test::ScriptedResponse assistantRun(const test::ScriptedRequest&, const QStringList&);
    test::ScriptedResponse cancelRun(const test::ScriptedRequest&, const QStringList&);
    test::ScriptedResponse signInStart(const test::ScriptedRequest&, const QStringList&);
    test::ScriptedResponse signInStatus(const test::ScriptedRequest&, const QStringList&);
    test::ScriptedResponse download(const test::ScriptedRequest&, const QStringList&);
    // The pages the app opens in the browser.
    test::ScriptedResponse homePage(const test::ScriptedRequest&, const QStringList&);
    test::ScriptedResponse boardPage(const test::ScriptedRequest&, const QStringList&);
    test::ScriptedResponse approvalPage(const test::ScriptedRequest&, const QStringList&);
    // The stand-in's own controls, outside the service's paths: new work now.
    test::ScriptedResponse newWork(const test::ScriptedRequest&, const QStringList&);

    QJsonObject runJson(const QString& id) const;
    test::ScriptedResponse startRun(const QString& projectID, const QString& question);
    QJsonObject addWorkItem(const QString& projectID);
    QByteArray publishedFile(const QString& name) const;

    // Realtime.
    void webSocketConnected(int socket);
    void webSocketDisconnected(int socket);
    void frameReceived(int socket);
    void send(int socket, const QJsonObject& frame);
    void heartbeat();
    void somethingHappened();
    void announceChange(const QString& scope, const QString& streamID, const QStringList& collections);
    void announceHint(const QString& scope, const QString& streamID, const QString& kind);

    qint64 now() const { return QDateTime::currentMSecsSinceEpoch(); }

    Options m_options;
    test::ScriptedServer m_server;
    QString m_token;
    QPointer<QIODevice> m_requestLog;
    QList<Project> m_projects;
    QJsonArray m_activity; // oldest first; the id's number is its place in the stream
    QJsonArray m_notes;
    QJsonArray m_work;
    QJsonArray m_workTemplates;
    qint64 m_startedAt = 0;
    int m_activitySequence = 0;
    int m_workSequence = 0;
    int m_happenings = 0;
    QHash<QString, AssistantRun> m_runs;
    QHash<QString, SignIn> m_signIns; // device id → its sign-in
    QByteArray m_emptyRelease;        // the placeholder zip of the default manifest
    // Realtime: one generation per run of the stand-in, a revision per stream.
    QString m_generation;
    QHash<QString, qint64> m_revisions; // "scope:id" → head revision
    QList<Subscription> m_subscriptions;
    QMap<int, int> m_readFrames; // socket → frames handled
    QTimer m_heartbeat;
    QTimer m_changes;
};

} // namespace pelorin::devserver
