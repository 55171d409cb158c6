#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebSocketProtocol>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace pelorin::test {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// One request as the server received it.
struct ScriptedRequest
{
    int index = -1;      // position in the server's log
    int connection = -1; // which TCP connection carried it (keep-alive shows as one id for several)
    QByteArray method;   // "GET", "POST", ...
    QByteArray target;   // the request target exactly as sent: raw path plus "?" and raw query
    QByteArray rawPath;  // the path as sent, still percent-encoded ("/v1/items/a%2Fb")
    QString path;        // the path percent-decoded ("/v1/items/a/b")
    QByteArray rawQuery; // the text after "?", as sent (empty without a query)
    QList<std::pair<QString, QString>> query; // decoded pairs in the order sent ("+" decodes to a space)
    HeaderList headers;                       // as sent, in order
    QByteArray body;
    bool isWebSocketUpgrade = false;
    bool held = false;      // waited for release() before it was answered
    bool answered = false;  // the server wrote its answer (or handed an upgrade to the WebSocket server)
    bool dropped = false;   // the script closed the connection instead of answering
    bool abandoned = false; // the client closed the connection before the server answered

    // First header of that name, compared case-insensitively; empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // First value of a query parameter (decoded); nullopt when absent.
    std::optional<QString> queryValue(const QString& name) const;
    QStringList queryValues(const QString& name) const;

    bool operator==(const ScriptedRequest&) const = default;
};

// One scripted answer. Content-Length is added by the server (not for 204 and 304).
struct ScriptedResponse
{
    int status = 200;
    HeaderList headers;
    QByteArray body;
    // Answer 304 (no body, same ETag) when the request's If-None-Match matches this response's ETag.
    bool conditional = false;
    // Close the TCP connection instead of answering.
    bool drop = false;

    static ScriptedResponse json(QByteArray body, int status = 200);
    static ScriptedResponse text(QByteArray body, int status = 200);
    static ScriptedResponse empty(int status);
    // 301, 302, 303, 307 or 308 to `location`, absolute or relative, sent as it stands.
    static ScriptedResponse redirect(int status, QByteArray location);
    static ScriptedResponse notModified(QByteArray etag);
    static ScriptedResponse dropConnection();

    ScriptedResponse withHeader(QByteArray name, QByteArray value) const;
    // Carries `etag` (quoted here when not already quoted or weak) and answers a matching
    // If-None-Match with 304.
    ScriptedResponse withETag(QByteArray etag) const;

    QByteArray header(const QByteArray& name) const;

    bool operator==(const ScriptedResponse&) const = default;
};

// One WebSocket message the server received from a client.
struct ScriptedFrame
{
    bool binary = false;
    QByteArray data; // UTF-8 for a text message

    QString text() const { return QString::fromUtf8(data); }

    bool operator==(const ScriptedFrame&) const = default;
};

// Whether an If-None-Match header value matches `etag` (weak comparison, "*" and lists understood).
bool ifNoneMatchMatches(const QByteArray& ifNoneMatch, const QByteArray& etag);

// The service double: HTTP/1.1 on 127.0.0.1 with an ephemeral port. Routes are keyed by method and
// the raw (still percent-encoded) path without the query, so a test states exactly the bytes a
// client must send ("/v1/items/a%2Fb"). Unrouted requests get 404 and are logged like any other.
// Nothing here sleeps: a slow answer is a held route that the test releases.
//
// WebSocket upgrades arrive on the same port. Each is logged like a request, then either answered
// by an upgrade script (a plain HTTP answer such as 401 or 503) or handed, unread, to a
// QWebSocketServer that completes the handshake. A hold on ("GET", path) holds upgrades too. Accepted
// sockets are numbered in order of acceptance; the server logs the messages each one receives.
class ScriptedServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<ScriptedResponse(const ScriptedRequest&)>;
    // Decides an upgrade: nullopt accepts it, a response refuses it with that answer.
    using UpgradeHandler = std::function<std::optional<ScriptedResponse>(const ScriptedRequest&)>;

    explicit ScriptedServer(QObject* parent = nullptr);
    ~ScriptedServer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>" (no trailing slash).
    QUrl baseURL() const;
    // baseURL() with `pathAndQuery` appended as it stands (strict parsing).
    QUrl url(const QString& pathAndQuery) const;
    // "ws://127.0.0.1:<port>" followed by `pathAndQuery`.
    QUrl webSocketURL(const QString& pathAndQuery) const;

    // --- scripts ---------------------------------------------------------------------------------
    // The same answer every time.
    void route(const QByteArray& method, const QByteArray& rawPath, ScriptedResponse response);
    // One answer per request in order; the last one repeats.
    void routeSequence(const QByteArray& method, const QByteArray& rawPath, QList<ScriptedResponse> responses);
    // An answer computed from the request (run when the request is answered, after any hold).
    void routeHandler(const QByteArray& method, const QByteArray& rawPath, Handler handler);
    // Answers requests that no route matches (404 when unset).
    void setFallback(Handler handler);
    void removeRoute(const QByteArray& method, const QByteArray& rawPath);

    // --- held replies ----------------------------------------------------------------------------
    // Requests on this route wait unanswered until released (the script runs at release time).
    void hold(const QByteArray& method, const QByteArray& rawPath);
    // Ends the hold; requests already waiting keep waiting.
    void unhold(const QByteArray& method, const QByteArray& rawPath);
    // Ends the hold and answers every request waiting on the route. Returns how many.
    int release(const QByteArray& method, const QByteArray& rawPath);
    // Answers the oldest request waiting on the route; the hold stays. False when none waits.
    bool releaseOne(const QByteArray& method, const QByteArray& rawPath);
    // Ends every hold and answers everything waiting.
    int releaseAll();
    // Requests waiting on a hold right now (on one route, or everywhere when both are empty).
    int heldCount(const QByteArray& method = {}, const QByteArray& rawPath = {}) const;

    // --- WebSocket upgrades ----------------------------------------------------------------------
    // Subprotocols the server may pick from what the client offers (none by default).
    void setSupportedSubprotocols(const QStringList& subprotocols);
    // Every upgrade on this raw path gets `response` instead of a handshake.
    void rejectUpgrades(const QByteArray& rawPath, ScriptedResponse response);
    // The next upgrades on this path get these answers in order; later ones are accepted.
    void rejectUpgradesThenAccept(const QByteArray& rawPath, QList<ScriptedResponse> responses);
    void routeUpgrade(const QByteArray& rawPath, UpgradeHandler handler);
    // Removes the path's upgrade script: upgrades there are accepted again.
    void acceptUpgrades(const QByteArray& rawPath);

    // --- accepted WebSockets (numbered from 0 in order of acceptance) ------------------------------
    int webSocketCount() const { return int(m_peers.size()); }
    // The server side of an accepted socket; null once the server has let go of it.
    QWebSocket* webSocket(int socket) const;
    // The handshake request of an accepted socket, as logged.
    ScriptedRequest webSocketRequest(int socket) const;
    QString webSocketSubprotocol(int socket) const;
    void sendText(int socket, const QString& text);
    void sendBinary(int socket, const QByteArray& data);
    // A clean close: the close frame with `code` and `reason`, then the closing handshake.
    void closeWebSocket(int socket, QWebSocketProtocol::CloseCode code, const QString& reason = {});
    // Ends the TCP connection at once, without a close frame.
    void dropWebSocket(int socket);
    // Messages received from the client, in order.
    QList<ScriptedFrame> receivedFrames(int socket) const;
    bool isWebSocketConnected(int socket) const;
    // The close code and reason Qt reports for the socket once it has disconnected.
    QWebSocketProtocol::CloseCode webSocketCloseCode(int socket) const;
    QString webSocketCloseReason(int socket) const;

    bool waitForWebSockets(int count, int limitMilliseconds = 10000);
    bool waitForFrames(int socket, int count, int limitMilliseconds = 10000);
    bool waitForWebSocketDisconnected(int socket, int limitMilliseconds = 10000);

    // --- the log ---------------------------------------------------------------------------------
    QList<ScriptedRequest> requests() const { return m_log; }
    int requestCount() const { return int(m_log.size()); }
    ScriptedRequest request(int index) const { return m_log.value(index); }
    ScriptedRequest lastRequest() const { return m_log.isEmpty() ? ScriptedRequest{} : m_log.last(); }
    QList<ScriptedRequest> requestsTo(const QByteArray& method, const QByteArray& rawPath) const;
    // Requests whose client closed the connection before they were answered.
    int abandonedRequests() const { return m_abandoned; }
    // TCP connections accepted so far.
    int connectionCount() const { return m_nextConnection; }

    // Run the event loop (real time, bounded) until the condition holds; false on the limit.
    bool waitForRequests(int count, int limitMilliseconds = 10000);
    bool waitForAbandoned(int count, int limitMilliseconds = 10000);

Q_SIGNALS:
    void requestReceived(int index);
    void requestAbandoned(int index);
    void webSocketConnected(int socket);
    void frameReceived(int socket);
    void webSocketDisconnected(int socket);

private:
    struct Route
    {
        QList<ScriptedResponse> sequence;
        Handler handler;
        int served = 0;
    };
    struct Connection
    {
        QPointer<QTcpSocket> socket;
        QList<int> pending;       // logged, not yet answered, in arrival order
        bool upgradeSeen = false; // an upgrade head was logged and left unread in the socket
        bool closing = false;
    };
    struct Peer
    {
        QPointer<QWebSocket> socket;
        int request = -1;
        QList<ScriptedFrame> frames;
        bool connected = true;
        QWebSocketProtocol::CloseCode closeCode = QWebSocketProtocol::CloseCodeNormal;
        QString closeReason;
    };
    using RouteKey = std::pair<QByteArray, QByteArray>;

    void acceptConnections();
    void readFrom(int connectionId);
    bool parseOne(int connectionId);
    void process(int connectionId);
    void answer(int connectionId, int index);
    void connectionClosed(int connectionId);
    ScriptedResponse responseFor(const ScriptedRequest& request);
    void write(QTcpSocket* socket, const ScriptedRequest& request, const ScriptedResponse& response, bool close);
    void handOver(int connectionId, int index);
    void acceptWebSockets();
    const Peer* peer(int socket) const;
    int releaseWhere(const std::function<bool(const ScriptedRequest&)>& match, int limit);

    QTcpServer* m_server = nullptr;
    std::map<RouteKey, Route> m_routes;
    Handler m_fallback;
    std::set<RouteKey> m_holds;
    std::set<int> m_released;
    std::map<int, Connection> m_connections;
    QList<ScriptedRequest> m_log;
    QWebSocketServer* m_webSockets = nullptr;
    std::map<QByteArray, UpgradeHandler> m_upgradeRoutes;
    std::map<quint16, int> m_handshakes;      // client port -> handshake request, until accepted
    QList<QPointer<QTcpSocket>> m_handedOver; // TCP sockets given to the WebSocket server
    QList<Peer> m_peers;
    int m_nextConnection = 0;
    int m_abandoned = 0;
};

} // namespace pelorin::test
