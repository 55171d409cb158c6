/*
 * Answers HTTP/1.x requests and WebSocket handshakes on one loopback port with what a test has
 * scripted, and logs each accepted request for later checks. Bytes go from readFrom to parseOne,
 * which logs whole requests and queues their log indexes on the connection; process then takes
 * them in order, and answer either writes a response or hands the socket to the WebSocket server.
 * The log is the shared state: holds, releases, drops and abandonment are flags or index sets over
 * it, so an index must keep meaning the same request. Everything runs from socket signals, so
 * answers need a running event loop, which the waitFor methods provide.
 */
#include "support/ScriptedServer.h"

#include "support/AsyncTest.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace pelorin::test {

namespace {

// Limits how much is buffered while the blank line that ends a head is still missing; parseOne
// answers 431 and closes beyond it.
constexpr qsizetype maxHeadBytes = 64 * 1024;

// A status outside the list still goes out with a filler phrase, so a test can script any number.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 422:
        return "Unprocessable Entity";
    case 426:
        return "Upgrade Required";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

// These statuses end at the blank line. Body bytes after them would be read by the client as the
// start of the next response on a kept-alive connection.
bool bodyForbidden(int status)
{
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

// Plus signs must be replaced before percent-decoding: "a%2Bb+c" first becomes "a%2Bb c" and then
// "a+b c". In the other order the encoded plus would turn into a space too.
QString decodeQueryPart(QByteArray part)
{
    part.replace('+', ' ');
    return QUrl::fromPercentEncoding(part);
}

// Returns the first match, so a repeated header shows only its earliest value. A missing header
// and an empty one both give an empty result; hasHeaderNamed tells them apart.
QByteArray findHeader(const HeaderList& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool hasHeaderNamed(const HeaderList& headers, const QByteArray& name)
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Whether a comma-separated header value holds `token` (case-insensitively).
bool headerHasToken(const QByteArray& value, const QByteArray& token)
{
    for (const QByteArray& part : value.split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Strips the weak marker but keeps the quotes, so W/"v1" and "v1" compare equal while an unquoted
// v1 does not. This is the weak comparison that If-None-Match uses.
QByteArray opaqueTag(QByteArray tag)
{
    tag = tag.trimmed();
    if (tag.startsWith("W/")) {
        tag = tag.mid(2);
    }
    return tag;
}

} // namespace

// --- ScriptedRequest ---------------------------------------------------------------------------------

QByteArray ScriptedRequest::header(const QByteArray& name) const
{
    return findHeader(headers, name);
}

bool ScriptedRequest::hasHeader(const QByteArray& name) const
{
    return hasHeaderNamed(headers, name);
}

// Gives the first value in query order. A key without "=" yields an empty string, whereas nullopt
// means that the key is absent.
std::optional<QString> ScriptedRequest::queryValue(const QString& name) const
{
    for (const auto& [key, value] : query) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

QStringList ScriptedRequest::queryValues(const QString& name) const
{
    QStringList values;
    for (const auto& [key, value] : query) {
        if (key == name) {
            values.append(value);
        }
    }
    return values;
}

// --- ScriptedResponse --------------------------------------------------------------------------------

ScriptedResponse ScriptedResponse::json(QByteArray body, int status)
{
    return ScriptedResponse{status, {{"Content-Type", "application/json"}}, std::move(body)};
}

ScriptedResponse ScriptedResponse::text(QByteArray body, int status)
{
    return ScriptedResponse{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(body)};
}

ScriptedResponse ScriptedResponse::empty(int status)
{
    return ScriptedResponse{status, {}, {}};
}

ScriptedResponse ScriptedResponse::redirect(int status, QByteArray location)
{
    Q_ASSERT(status == 301 || status == 302 || status == 303 || status == 307 || status == 308);
    return ScriptedResponse{status, {{"Location", std::move(location)}}, {}};
}

ScriptedResponse ScriptedResponse::notModified(QByteArray etag)
{
    return ScriptedResponse{304, {{"ETag", std::move(etag)}}, {}};
}

ScriptedResponse ScriptedResponse::dropConnection()
{
    ScriptedResponse response;
    response.drop = true;
    return response;
}

// Works on a copy and appends, so calls can be chained, a shared response stays as it was, and
// adding the same name twice sends two header lines.
ScriptedResponse ScriptedResponse::withHeader(QByteArray name, QByteArray value) const
{
    ScriptedResponse copy = *this;
    copy.headers.append({std::move(name), std::move(value)});
    return copy;
}

// Quotes a bare tag, so v1 is sent as "v1"; tags that already begin with a quote or W/ are left
// alone. It also marks the response conditional, which lets responseFor turn it into a 304. An
// ETag added through withHeader does not set that mark.
ScriptedResponse ScriptedResponse::withETag(QByteArray etag) const
{
    if (!etag.startsWith('"') && !etag.startsWith("W/")) {
        etag = '"' + etag + '"';
    }
    ScriptedResponse copy = withHeader("ETag", std::move(etag));
    copy.conditional = true;
    return copy;
}

QByteArray ScriptedResponse::header(const QByteArray& name) const
{
    return findHeader(headers, name);
}

// A response without a tag matches nothing, not even "*". Otherwise one match in the
// comma-separated list is enough: for the tag "b", the header "a", W/"b" matches at its second
// entry.
bool ifNoneMatchMatches(const QByteArray& ifNoneMatch, const QByteArray& etag)
{
    if (etag.isEmpty()) {
        return false;
    }
    const QByteArray wanted = opaqueTag(etag);
    for (const QByteArray& candidate : ifNoneMatch.split(',')) {
        const QByteArray tag = candidate.trimmed();
        if (tag == "*" || (!tag.isEmpty() && opaqueTag(tag) == wanted)) {
            return true;
        }
    }
    return false;
}

// --- ScriptedServer ----------------------------------------------------------------------------------

ScriptedServer::ScriptedServer(QObject* parent)
    : QObject(parent), m_server(new QTcpServer(this)),
      m_webSockets(new QWebSocketServer(QStringLiteral("ScriptedServer"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QTcpServer::newConnection, this, &ScriptedServer::acceptConnections);
    connect(m_webSockets, &QWebSocketServer::newConnection, this, &ScriptedServer::acceptWebSockets);
    // Port 0 lets the system pick a free port, so servers in parallel test processes don't
    // collide. The call stays outside the assertion because Q_ASSERT drops its expression in
    // release builds, and the server would then not listen at all.
    const bool listening = m_server->listen(QHostAddress::LocalHost, 0);
    Q_ASSERT(listening);
    Q_UNUSED(listening);
}

// Closes the listener first so that no connection arrives during the teardown, then ends
// WebSockets, handed-over sockets and plain connections. The QPointers are checked because a
// socket may have been deleted already, for example along with the object that owned it.
ScriptedServer::~ScriptedServer()
{
    m_server->close();
    // Disconnect before deleting, so no signal reaches this half-destroyed object.
    for (const Peer& peer : std::as_const(m_peers)) {
        if (QWebSocket* socket = peer.socket.data()) {
            disconnect(socket, nullptr, this, nullptr);
            socket->abort();
            delete socket;
        }
    }
    m_peers.clear();
    for (const QPointer<QTcpSocket>& handed : std::as_const(m_handedOver)) {
        if (QTcpSocket* socket = handed.data()) {
            socket->abort();
            delete socket;
        }
    }
    m_handedOver.clear();
    // The map is emptied before the sockets are aborted, so the loop walks a private list that no
    // callback can change.
    const auto connections = std::move(m_connections);
    m_connections.clear();
    for (const auto& [id, connection] : connections) {
        if (QTcpSocket* socket = connection.socket.data()) {
            disconnect(socket, nullptr, this, nullptr);
            socket->abort();
            delete socket;
        }
    }
}

quint16 ScriptedServer::port() const
{
    return m_server->serverPort();
}

QUrl ScriptedServer::baseURL() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()), QUrl::StrictMode);
}

// The text is appended as it is and parsed strictly, so it must start with a slash and be
// percent-encoded already; a malformed one gives an invalid QUrl.
QUrl ScriptedServer::url(const QString& pathAndQuery) const
{
    return QUrl(baseURL().toString() + pathAndQuery, QUrl::StrictMode);
}

QUrl ScriptedServer::webSocketURL(const QString& pathAndQuery) const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port()) + pathAndQuery, QUrl::StrictMode);
}

// The key is the path as it appears on the wire, still percent-encoded and without the query.
// Routing the same method and path again replaces the earlier script and starts its count at zero.
void ScriptedServer::route(const QByteArray& method, const QByteArray& rawPath, ScriptedResponse response)
{
    m_routes[{method, rawPath}] = Route{{std::move(response)}, {}, 0};
}

// Each request takes the next response and the last one repeats. The list must not be empty, since
// responseFor indexes it with size minus one.
void ScriptedServer::routeSequence(const QByteArray& method, const QByteArray& rawPath,
                                   QList<ScriptedResponse> responses)
{
    Q_ASSERT(!responses.isEmpty());
    m_routes[{method, rawPath}] = Route{std::move(responses), {}, 0};
}

void ScriptedServer::routeHandler(const QByteArray& method, const QByteArray& rawPath, Handler handler)
{
    m_routes[{method, rawPath}] = Route{{}, std::move(handler), 0};
}

void ScriptedServer::setFallback(Handler handler)
{
    m_fallback = std::move(handler);
}

void ScriptedServer::removeRoute(const QByteArray& method, const QByteArray& rawPath)
{
    m_routes.erase({method, rawPath});
}

void ScriptedServer::setSupportedSubprotocols(const QStringList& subprotocols)
{
    m_webSockets->setSupportedSubprotocols(subprotocols);
}

void ScriptedServer::rejectUpgrades(const QByteArray& rawPath, ScriptedResponse response)
{
    m_upgradeRoutes[rawPath] = [response](const ScriptedRequest&) { return std::optional(response); };
}

// The list is shared because answer copies the handler before calling it; a list held by value
// would shrink only in that copy and the first refusal would repeat for ever. With two responses,
// the first two upgrades are refused and the third gets nullopt, which means accept.
void ScriptedServer::rejectUpgradesThenAccept(const QByteArray& rawPath, QList<ScriptedResponse> responses)
{
    auto remaining = std::make_shared<QList<ScriptedResponse>>(std::move(responses));
    m_upgradeRoutes[rawPath] = [remaining](const ScriptedRequest&) -> std::optional<ScriptedResponse> {
        if (remaining->isEmpty()) {
            return std::nullopt;
        }
        return remaining->takeFirst();
    };
}

void ScriptedServer::routeUpgrade(const QByteArray& rawPath, UpgradeHandler handler)
{
    m_upgradeRoutes[rawPath] = std::move(handler);
}

// Accepting is what happens without an upgrade route, so removing the route is enough.
void ScriptedServer::acceptUpgrades(const QByteArray& rawPath)
{
    m_upgradeRoutes.erase(rawPath);
}

// Socket numbers are positions in the order of connection. Peers stay in the list after they
// disconnect, so their frames and close details can still be read under the same number.
const ScriptedServer::Peer* ScriptedServer::peer(int socket) const
{
    return socket >= 0 && socket < m_peers.size() ? &m_peers[socket] : nullptr;
}

QWebSocket* ScriptedServer::webSocket(int socket) const
{
    const Peer* found = peer(socket);
    return found ? found->socket.data() : nullptr;
}

// A peer whose handshake was not matched holds request -1, for which QList::value returns a
// default request instead of failing.
ScriptedRequest ScriptedServer::webSocketRequest(int socket) const
{
    const Peer* found = peer(socket);
    return found ? m_log.value(found->request) : ScriptedRequest{};
}

QString ScriptedServer::webSocketSubprotocol(int socket) const
{
    QWebSocket* found = webSocket(socket);
    return found ? found->subprotocol() : QString();
}

// Sending to an unknown or deleted socket is an error in the test: it asserts in debug builds and
// does nothing in release builds. Closing and dropping, by contrast, accept such a socket quietly.
void ScriptedServer::sendText(int socket, const QString& text)
{
    QWebSocket* found = webSocket(socket);
    Q_ASSERT(found);
    if (found) {
        found->sendTextMessage(text);
    }
}

void ScriptedServer::sendBinary(int socket, const QByteArray& data)
{
    QWebSocket* found = webSocket(socket);
    Q_ASSERT(found);
    if (found) {
        found->sendBinaryMessage(data);
    }
}

void ScriptedServer::closeWebSocket(int socket, QWebSocketProtocol::CloseCode code, const QString& reason)
{
    if (QWebSocket* found = webSocket(socket)) {
        found->close(code, reason);
    }
}

// Aborts the socket without a closing handshake, so the client sees a lost connection and not an
// orderly close.
void ScriptedServer::dropWebSocket(int socket)
{
    if (QWebSocket* found = webSocket(socket)) {
        found->abort();
    }
}

QList<ScriptedFrame> ScriptedServer::receivedFrames(int socket) const
{
    const Peer* found = peer(socket);
    return found ? found->frames : QList<ScriptedFrame>{};
}

bool ScriptedServer::isWebSocketConnected(int socket) const
{
    const Peer* found = peer(socket);
    return found && found->connected;
}

// An unknown socket also reports the normal code, so check that the peer exists and has
// disconnected before relying on this value.
QWebSocketProtocol::CloseCode ScriptedServer::webSocketCloseCode(int socket) const
{
    const Peer* found = peer(socket);
    return found ? found->closeCode : QWebSocketProtocol::CloseCodeNormal;
}

QString ScriptedServer::webSocketCloseReason(int socket) const
{
    const Peer* found = peer(socket);
    return found ? found->closeReason : QString();
}

bool ScriptedServer::waitForWebSockets(int count, int limitMilliseconds)
{
    return waitUntil([&] { return webSocketCount() >= count; }, limitMilliseconds);
}

bool ScriptedServer::waitForFrames(int socket, int count, int limitMilliseconds)
{
    return waitUntil([&] { return receivedFrames(socket).size() >= count; }, limitMilliseconds);
}

// The peer must exist first; without that check a socket that has yet to connect would count as
// disconnected and the wait would end at once.
bool ScriptedServer::waitForWebSocketDisconnected(int socket, int limitMilliseconds)
{
    return waitUntil([&] { return peer(socket) && !isWebSocketConnected(socket); }, limitMilliseconds);
}

// Takes effect when process next looks at a request for this route, so requests that were answered
// before are not affected.
void ScriptedServer::hold(const QByteArray& method, const QByteArray& rawPath)
{
    m_holds.insert({method, rawPath});
}

// Only lifts the hold for later looks at the queue. Requests already waiting are not sent on from
// here; release does that.
void ScriptedServer::unhold(const QByteArray& method, const QByteArray& rawPath)
{
    m_holds.erase({method, rawPath});
}

// The hold is lifted before the queues run, so requests queued behind the released one on the same
// connection go out as well. Those were not yet marked held and are not in the returned count.
int ScriptedServer::release(const QByteArray& method, const QByteArray& rawPath)
{
    unhold(method, rawPath);
    return releaseWhere([&](const ScriptedRequest& r) { return r.method == method && r.rawPath == rawPath; }, -1);
}

// The hold stays in place, so just the oldest waiting request passes. If a second one for the same
// route is queued behind it on that connection, process marks it held in turn.
bool ScriptedServer::releaseOne(const QByteArray& method, const QByteArray& rawPath)
{
    return releaseWhere([&](const ScriptedRequest& r) { return r.method == method && r.rawPath == rawPath; }, 1) == 1;
}

int ScriptedServer::releaseAll()
{
    m_holds.clear();
    return releaseWhere([](const ScriptedRequest&) { return true; }, -1);
}

// Counts requests that reached the front of their connection's queue and stopped there. Two
// pipelined requests to a held route on one connection count as 1, on two connections as 2. An
// empty method together with an empty path counts every route.
int ScriptedServer::heldCount(const QByteArray& method, const QByteArray& rawPath) const
{
    int count = 0;
    for (const ScriptedRequest& request : m_log) {
        const bool waiting = request.held && !request.answered && !request.abandoned && !request.dropped &&
                             !m_released.contains(request.index);
        const bool matches =
            (method.isEmpty() && rawPath.isEmpty()) || (request.method == method && request.rawPath == rawPath);
        if (waiting && matches) {
            ++count;
        }
    }
    return count;
}

// Picks up to `limit` waiting requests, oldest first; a negative limit takes all that match.
// Choosing is finished before any queue runs, because answering calls test handlers and changes
// the flags that the choice depends on. Recording the index in m_released is what lets process
// pass a request whose route is still held.
int ScriptedServer::releaseWhere(const std::function<bool(const ScriptedRequest&)>& match, int limit)
{
    QList<std::pair<int, int>> released; // (connection, request)
    for (const ScriptedRequest& request : m_log) {
        if (limit >= 0 && released.size() >= limit) {
            break;
        }
        const bool waiting = request.held && !request.answered && !request.abandoned && !request.dropped &&
                             !m_released.contains(request.index);
        if (waiting && match(request)) {
            m_released.insert(request.index);
            released.append({request.connection, request.index});
        }
    }
    for (const auto& [connection, index] : released) {
        process(connection);
    }
    return int(released.size());
}

QList<ScriptedRequest> ScriptedServer::requestsTo(const QByteArray& method, const QByteArray& rawPath) const
{
    QList<ScriptedRequest> found;
    for (const ScriptedRequest& request : m_log) {
        if (request.method == method && request.rawPath == rawPath) {
            found.append(request);
        }
    }
    return found;
}

bool ScriptedServer::waitForRequests(int count, int limitMilliseconds)
{
    return waitUntil([&] { return requestCount() >= count; }, limitMilliseconds);
}

bool ScriptedServer::waitForAbandoned(int count, int limitMilliseconds)
{
    return waitUntil([&] { return abandonedRequests() >= count; }, limitMilliseconds);
}

void ScriptedServer::acceptConnections()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        const int id = m_nextConnection++;
        socket->setParent(this);
        m_connections[id] = Connection{socket, {}, false, false};
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { readFrom(id); });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] { connectionClosed(id); });
        // Data may have arrived before readyRead was connected, and that signal would not be
        // repeated for it.
        if (socket->bytesAvailable() > 0) {
            readFrom(id);
        }
    }
}

// One read can bring several pipelined requests, and all are logged before any is announced. The
// signals go out before process, so a listener can still add a route or a hold that applies to the
// request it is told about.
void ScriptedServer::readFrom(int connectionId)
{
    const int firstNew = requestCount();
    while (parseOne(connectionId)) {
    }
    for (int index = firstNew; index < requestCount(); ++index) {
        Q_EMIT requestReceived(index);
    }
    process(connectionId);
}

// Logs one complete request from the socket's buffer. Ordinary requests are read out of the socket;
// an upgrade head is only peeked, so the WebSocket server can take the connection with it unread.
bool ScriptedServer::parseOne(int connectionId)
{
    auto it = m_connections.find(connectionId);
    // After an upgrade head the following bytes belong to the WebSocket protocol, and after a
    // closing answer nothing more is read as a request.
    if (it == m_connections.end() || it->second.upgradeSeen || it->second.closing || !it->second.socket) {
        return false;
    }
    QTcpSocket* socket = it->second.socket;
    // Peeking leaves an incomplete request in the socket, so the next readyRead parses it again
    // from its start and no partial state has to be kept.
    const QByteArray buffered = socket->peek(socket->bytesAvailable());
    const qsizetype headEnd = buffered.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (buffered.size() > maxHeadBytes) {
            it->second.closing = true;
            socket->write(
                "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        }
        return false;
    }

    ScriptedRequest request;
    request.connection = connectionId;
    const QList<QByteArray> lines = buffered.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    // Exactly three parts are required, so a target with a raw space is refused with 400.
    bool valid = requestLine.size() == 3 && requestLine[2].startsWith("HTTP/1.");
    if (valid) {
        request.method = requestLine[0];
        request.target = requestLine[1];
        const qsizetype question = request.target.indexOf('?');
        request.rawPath = question < 0 ? request.target : request.target.left(question);
        request.rawQuery = question < 0 ? QByteArray() : request.target.mid(question + 1);
        request.path = QUrl::fromPercentEncoding(request.rawPath);
        for (const QByteArray& pair : request.rawQuery.split('&')) {
            if (pair.isEmpty()) {
                continue;
            }
            const qsizetype equals = pair.indexOf('=');
            request.query.append({decodeQueryPart(equals < 0 ? pair : pair.left(equals)),
                                  equals < 0 ? QString() : decodeQueryPart(pair.mid(equals + 1))});
        }
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                valid = false;
                break;
            }
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
    }
    const bool chunked = valid && request.hasHeader("Transfer-Encoding");
    bool lengthOk = true;
    const qint64 contentLength =
        request.hasHeader("Content-Length") ? request.header("Content-Length").toLongLong(&lengthOk) : 0;
    // A chunked body has no length known in advance and gets 411; bad syntax or an unusable
    // Content-Length gets 400. Such requests are not logged, so they don't appear in the request
    // count.
    if (!valid || chunked || !lengthOk || contentLength < 0) {
        // Not something this server speaks: say so and end the connection.
        it->second.closing = true;
        socket->read(buffered.size());
        socket->write(chunked ? "HTTP/1.1 411 Length Required\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                              : "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return false;
    }
    // The 4 is the blank line's "\r\n\r\n". With headEnd at 100 and Content-Length 5 the request
    // takes 109 bytes: at 107 buffered it waits, and at 120 the last 11 stay for the next call.
    const qint64 total = headEnd + 4 + contentLength;
    if (buffered.size() < total) {
        return false;
    }
    request.body = buffered.mid(headEnd + 4, contentLength);
    request.isWebSocketUpgrade = headerHasToken(request.header("Connection"), "upgrade") &&
                                 request.header("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
    if (request.isWebSocketUpgrade) {
        it->second.upgradeSeen = true;
    } else {
        socket->read(total);
    }
    request.index = requestCount();
    m_log.append(request);
    it->second.pending.append(request.index);
    // False after an upgrade ends the loop in readFrom, since the unread head would otherwise be
    // found again.
    return !request.isWebSocketUpgrade;
}

// Answers the connection's waiting requests in order, stopping at one that a hold keeps back.
void ScriptedServer::process(int connectionId)
{
    while (true) {
        // Looked up anew on each round, because answering can hand over, abort or close the
        // connection and so remove its entry.
        auto it = m_connections.find(connectionId);
        if (it == m_connections.end() || it->second.pending.isEmpty() || !it->second.socket) {
            return;
        }
        const int index = it->second.pending.first();
        ScriptedRequest& request = m_log[index];
        // Only the front request is tested, and a held one blocks those behind it even if their
        // routes are free: HTTP/1.1 responses must come in the order of the requests.
        const bool heldBack = m_holds.contains({request.method, request.rawPath}) && !m_released.contains(index);
        if (heldBack) {
            request.held = true;
            return;
        }
        it->second.pending.removeFirst();
        answer(connectionId, index);
    }
}

void ScriptedServer::answer(int connectionId, int index)
{
    // A copy, because a handler may run the event loop, and a request logged meanwhile can move
    // the log's storage.
    const ScriptedRequest request = m_log[index];
    std::optional<ScriptedResponse> response;
    if (request.isWebSocketUpgrade) {
        auto upgradeRoute = m_upgradeRoutes.find(request.rawPath);
        if (upgradeRoute != m_upgradeRoutes.end()) {
            const UpgradeHandler handler = upgradeRoute->second;
            response = handler(request);
        }
    } else {
        response = responseFor(request);
    }
    // The handler may have let the connection close, so it is found again only after the call.
    auto it = m_connections.find(connectionId);
    if (it == m_connections.end() || !it->second.socket) {
        return;
    }
    QTcpSocket* socket = it->second.socket;
    if (request.isWebSocketUpgrade && !response) {
        handOver(connectionId, index);
        return;
    }
    // A drop ends the whole connection, so requests queued behind this one are marked dropped too
    // and do not count as abandoned. All bookkeeping comes before abort, which can emit
    // disconnected at once and have connectionClosed erase the entry behind `it`.
    if (response->drop) {
        m_log[index].dropped = true;
        for (int other : it->second.pending) {
            m_log[other].dropped = true;
        }
        it->second.pending.clear();
        it->second.closing = true;
        socket->abort();
        return;
    }
    // A refused upgrade always closes, since parseOne reads no further requests from a connection
    // that has sent an upgrade head.
    const bool close = request.isWebSocketUpgrade || headerHasToken(request.header("Connection"), "close");
    if (request.isWebSocketUpgrade) {
        // The head was only peeked, so it is taken out of the socket here now that no WebSocket
        // server will read it.
        socket->read(socket->bytesAvailable());
    }
    m_log[index].answered = true;
    if (close) {
        it->second.closing = true;
    }
    write(socket, request, *response, close);
}

// Gives the connection, its handshake still unread, to the WebSocket server.
void ScriptedServer::handOver(int connectionId, int index)
{
    auto it = m_connections.find(connectionId);
    QTcpSocket* socket = it->second.socket;
    m_connections.erase(it);
    // From here the WebSocket server reads the socket; this class's own slots must not consume its
    // bytes or treat its end as a closed HTTP connection.
    disconnect(socket, nullptr, this, nullptr);
    m_log[index].answered = true;
    // The client's port ties the coming QWebSocket to its logged request. It is stored before
    // handleConnection, so acceptWebSockets finds it however soon it runs.
    m_handshakes[socket->peerPort()] = index;
    m_handedOver.append(socket);
    m_webSockets->handleConnection(socket);
}

void ScriptedServer::acceptWebSockets()
{
    while (QWebSocket* socket = m_webSockets->nextPendingConnection()) {
        socket->setParent(this);
        const int id = int(m_peers.size());
        Peer peer;
        peer.socket = socket;
        peer.request = m_handshakes.contains(socket->peerPort()) ? m_handshakes[socket->peerPort()] : -1;
        // Removed once used, because the system may give the same port to a later client.
        m_handshakes.erase(socket->peerPort());
        m_peers.append(peer);
        // The slots capture the number and not a reference, as a later append to m_peers can move
        // its elements. They are connected before webSocketConnected is emitted, so frames that
        // arrive while a listener reacts are recorded.
        connect(socket, &QWebSocket::textMessageReceived, this, [this, id](const QString& text) {
            m_peers[id].frames.append(ScriptedFrame{false, text.toUtf8()});
            Q_EMIT frameReceived(id);
        });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, id](const QByteArray& data) {
            m_peers[id].frames.append(ScriptedFrame{true, data});
            Q_EMIT frameReceived(id);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, id] {
            Peer& peer = m_peers[id];
            if (!peer.connected) {
                return;
            }
            peer.connected = false;
            if (peer.socket) {
                peer.closeCode = peer.socket->closeCode();
                peer.closeReason = peer.socket->closeReason();
            }
            Q_EMIT webSocketDisconnected(id);
        });
        Q_EMIT webSocketConnected(id);
    }
}

ScriptedResponse ScriptedServer::responseFor(const ScriptedRequest& request)
{
    ScriptedResponse response = ScriptedResponse::text("no route\n", 404);
    auto route = m_routes.find({request.method, request.rawPath});
    if (route != m_routes.end()) {
        if (route->second.handler) {
            // Copied so that a handler may replace its own route while it runs without destroying
            // the function being executed.
            const Handler handler = route->second.handler;
            response = handler(request);
        } else {
            const auto& sequence = route->second.sequence;
            // For three responses the counts 0, 1, 2, 3, 4 pick the positions 0, 1, 2, 2, 2.
            response = sequence[std::min<qsizetype>(route->second.served, sequence.size() - 1)];
        }
        ++route->second.served;
    } else if (m_fallback) {
        const Handler fallback = m_fallback;
        response = fallback(request);
    }
    // Applies to handlers and the fallback as well as to fixed responses. The count has already
    // moved on, so a response that becomes a 304 still uses up its place in a sequence.
    if (response.conditional && ifNoneMatchMatches(request.header("If-None-Match"), response.header("ETag"))) {
        response = ScriptedResponse::notModified(response.header("ETag"));
    }
    return response;
}

void ScriptedServer::write(QTcpSocket* socket, const ScriptedRequest& request, const ScriptedResponse& response,
                           bool close)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) {
        out += name + ": " + value + "\r\n";
    }
    const bool noBody = bodyForbidden(response.status) || request.method == "HEAD";
    // A scripted Content-Length is kept as given. HEAD gets the length the body would have had,
    // but not the body.
    if (!bodyForbidden(response.status) && !hasHeaderNamed(response.headers, "Content-Length")) {
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    if (close && !hasHeaderNamed(response.headers, "Connection")) {
        out += "Connection: close\r\n";
    }
    out += "\r\n";
    if (!noBody) {
        out += response.body;
    }
    socket->write(out);
    if (close) {
        // Queued bytes are still sent before the socket closes, unlike with abort.
        socket->disconnectFromHost();
    }
}

// Requests still queued when the client goes away become abandoned. The entry is erased first and
// all flags are set before the first signal, so a listener sees the final count and no half-closed
// connection. The socket is deleted later because this runs inside its own disconnected signal.
void ScriptedServer::connectionClosed(int connectionId)
{
    auto it = m_connections.find(connectionId);
    if (it == m_connections.end()) {
        return;
    }
    const QList<int> pending = it->second.pending;
    QPointer<QTcpSocket> socket = it->second.socket;
    m_connections.erase(it);
    if (socket) {
        disconnect(socket, nullptr, this, nullptr);
        socket->deleteLater();
    }
    QList<int> abandoned;
    for (int index : pending) {
        ScriptedRequest& request = m_log[index];
        if (!request.answered && !request.dropped) {
            request.abandoned = true;
            ++m_abandoned;
            abandoned.append(index);
        }
    }
    for (int index : abandoned) {
        Q_EMIT requestAbandoned(index);
    }
}

} // namespace pelorin::test
