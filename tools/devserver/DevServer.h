#pragma once

#include "support/ScriptedServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <functional>

namespace pelorin::devserver {

// A stand-in Pelorin service on 127.0.0.1 for development and demos: the API over HTTP and the
// realtime socket, answered from fixture files with figures that move. Every API route asks for
// the bearer token the server made at start. Routes sit in one table; a feature adds its own with
// addRoute().
class DevServer final : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // 0: the projects of the fixture files; more: that many projects made from them.
        int projectCount = 0;
        // Send realtime changes and new activity now and then.
        bool changes = true;
        // Browser sign-in polls answered "pending" before the approval.
        int pendingPolls = 2;
    };

    // `captures` holds the {name} parts of the route's pattern, in order.
    using Handler =
        std::function<test::ScriptedResponse(const test::ScriptedRequest& request, const QStringList& captures)>;

    explicit DevServer(Options options, QObject* parent = nullptr);
    ~DevServer() override;

    QUrl baseURL() const { return m_server.baseURL(); }
    const QString& token() const { return m_token; }
    test::ScriptedServer& server() { return m_server; }

    // `pattern` is a raw path whose segments may be "{name}" (one segment each). With
    // `authenticated` the request must carry the server's bearer token (401 otherwise).
    void addRoute(const QByteArray& method, const QString& pattern, Handler handler, bool authenticated = true);

    static constexpr const char* apiV4 = "/api/v4";
    static constexpr const char* appAPI = "/api/v4/pelorin";

private:
    struct Route
    {
        QByteArray method;
        QStringList segments;
        Handler handler;
        bool authenticated = true;
    };
    struct Project
    {
        QJsonObject fixture;
        QString id;
        int online = 0;
    };
    struct Subscription
    {
        QString id;
        QString scope;
        QString streamID;
        qint64 revision = 0;
        int socket = -1;
    };

    test::ScriptedResponse dispatch(const test::ScriptedRequest& request);
    bool authorized(const test::ScriptedRequest& request) const;
    void installRoutes();
    void loadFixtures();

    // Answers.
    QJsonArray projectsJson() const;
    QJsonObject portfolioJson(const QString& range, int trendPoints) const;
    QJsonObject liveBatchJson(const QByteArray& body) const;
    QJsonObject todayJson() const;
    QJsonObject activityJson(const test::ScriptedRequest& request) const;
    QJsonObject notesJson() const;
    QJsonObject workJson(const QString& projectID) const;
    const Project* project(const QString& id) const;

    // Realtime.
    void webSocketConnected(int socket);
    void frameReceived(int socket);
    void heartbeat();
    void somethingHappened();
    void sendChange(const QString& scope, const QString& streamID, const QStringList& collections);
    void sendHint(const QString& scope, const QString& streamID, const QString& kind);

    qint64 now() const { return QDateTime::currentMSecsSinceEpoch(); }

    Options m_options;
    test::ScriptedServer m_server;
    QString m_token;
    QList<Route> m_routes;
    QList<Project> m_projects;
    QJsonArray m_activity; // newest first
    QJsonArray m_notes;
    QJsonArray m_work;
    qint64 m_startedAt = 0;
    int m_activitySequence = 0;
    QMap<QString, int> m_signInPolls; // device id → polls so far
    QList<Subscription> m_subscriptions;
    QMap<int, int> m_readFrames; // socket → frames handled
    QTimer m_heartbeat;
    QTimer m_changes;
};

} // namespace pelorin::devserver
