#include "live/RealtimeConnection.h"

#include "core/Clock.h"
#include "core/TimerSource.h"
#include "live/LogCategories.h"
#include "live/RealtimeInbound.h"
#include "platform/SystemLog.h"

#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>
#include <algorithm>

namespace pelorin {

namespace {

constexpr QByteArrayView subprotocolHeader("Sec-WebSocket-Protocol");

} // namespace

// --- State -----------------------------------------------------------------------------------------

QString RealtimeConnection::State::description() const
{
    struct Describe
    {
        QString operator()(const Waiting& waiting) const
        {
            return QStringLiteral("waiting until ") +
                   QDateTime::fromMSecsSinceEpoch(waiting.retryAt, Qt::UTC).toString(Qt::ISODateWithMs);
        }
        QString operator()(const Idle&) const { return QStringLiteral("idle"); }
        QString operator()(const Connecting&) const { return QStringLiteral("connecting"); }
        QString operator()(const Connected&) const { return QStringLiteral("connected"); }
        QString operator()(const Unauthorized&) const { return QStringLiteral("unauthorized"); }
    };
    return std::visit(Describe{}, value);
}

// --- Request ---------------------------------------------------------------------------------------

RealtimeConnection::Request RealtimeConnection::Request::fromClientRequest(QNetworkRequest request)
{
    Request result;
    const QByteArray named = request.rawHeader(subprotocolHeader.toByteArray());
    for (const QByteArray& part : named.split(',')) {
        const QString protocol = QString::fromLatin1(part.trimmed());
        if (!protocol.isEmpty() && !result.subprotocols.contains(protocol)) {
            result.subprotocols.append(protocol);
        }
    }
    // A null value removes the header: the handshake options name the subprotocols instead.
    request.setRawHeader(subprotocolHeader.toByteArray(), QByteArray());
    result.request = std::move(request);
    return result;
}

// --- Construction ----------------------------------------------------------------------------------

void RealtimeConnection::SocketDeleter::operator()(QWebSocket* socket) const
{
    // Also reached from inside the socket's own signals, so never delete it on the spot.
    if (socket->state() == QAbstractSocket::ConnectedState) {
        socket->close(QWebSocketProtocol::CloseCode(teardownCloseCode));
    } else if (socket->state() != QAbstractSocket::UnconnectedState) {
        socket->abort();
    }
    socket->deleteLater();
}

RealtimeConnection::RealtimeConnection(QMap<QString, QSet<QString>> wantedHints, RequestMaker makeRequest,
                                       TimerSource& timers, Clock& clock, QObject* parent)
    : QObject(parent), m_makeRequest(std::move(makeRequest)), m_timers(timers), m_clock(clock),
      m_subscriptions(std::move(wantedHints))
{}

RealtimeConnection::~RealtimeConnection()
{
    // Closing the socket may report to handlers that would reach into a half-destroyed object.
    if (m_socket) {
        QObject::disconnect(m_socket.get(), nullptr, this, nullptr);
    }
}

// --- Owner's operations ----------------------------------------------------------------------------

void RealtimeConnection::start()
{
    if (m_running) {
        return;
    }
    m_running = true;
    connectNow();
}

void RealtimeConnection::stop()
{
    m_running = false;
    teardown();
    m_retry.reset();
    setState(State::idle());
}

void RealtimeConnection::setDesiredStreams(QList<RealtimeStream> streams)
{
    m_desiredStreams = std::move(streams);
    perform(m_subscriptions.setStreams(m_desiredStreams));
}

void RealtimeConnection::reconnectIfIdle()
{
    if (!m_running || m_state.is<State::Connecting>() || m_state.is<State::Connected>()) {
        return;
    }
    m_retry.reset();
    connectNow();
}

// --- The link --------------------------------------------------------------------------------------

void RealtimeConnection::connectNow()
{
    teardown();

    Request request;
    try {
        request = m_makeRequest();
    } catch (...) {
        // No socket was opened, so there is no close to log.
        scheduleRetry(RealtimeFailureDetail{QString(invalidEndpoint), std::nullopt});
        return;
    }

    const qint64 attempt = ++m_attempt;
    QPointer<RealtimeConnection> self(this);
    setState(State::connecting());
    if (!self || attempt != m_attempt) {
        return; // the owner stopped or restarted the link from its state callback
    }
    // Restores streams the subscription logic forgot on the previous socket (revoked ones) as long as
    // the owner still lists them. Not ready yet, so there is nothing to send.
    m_subscriptions.setStreams(m_desiredStreams);

    auto* socket = new QWebSocket();
    m_socket.reset(socket);
    // The service's messages are small; Qt would otherwise take (and answer pings of) 2 GiB.
    socket->setMaxAllowedIncomingFrameSize(quint64(maximumIncomingSize));
    socket->setMaxAllowedIncomingMessageSize(quint64(maximumIncomingSize));
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this, attempt](const QString& text) { receive(text.toUtf8(), attempt); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                     [this, attempt](const QByteArray& bytes) { receive(bytes, attempt); });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, attempt, socket](QAbstractSocket::SocketError error) {
                         const bool refused = handshakeStatus(error, socket->errorString()) == 401;
                         // The transport is gone, so a close frame has nowhere to go. Aborting
                         // reports again: this attempt has heard enough.
                         QObject::disconnect(socket, nullptr, this, nullptr);
                         socket->abort();
                         socketFailed(attempt, refused ? QString(unauthorizedReason) : QString(closedReason));
                     });
    QObject::connect(socket, &QWebSocket::disconnected, this,
                     [this, attempt] { socketFailed(attempt, QString(closedReason)); });

    arm(greetingTimeout, attempt);

    QWebSocketHandshakeOptions options;
    options.setSubprotocols(request.subprotocols);
    // May report an error at once (a URL that is not ws or wss), which tears this attempt down.
    socket->open(request.request, options);
}

void RealtimeConnection::teardown()
{
    ++m_attempt;
    m_watchdog.reset();
    if (m_socket) {
        // What the old socket still reports (its close included) belongs to no attempt.
        QObject::disconnect(m_socket.get(), nullptr, this, nullptr);
        m_socket.reset();
    }
    m_subscriptions.resetSocket();
}

void RealtimeConnection::socketFailed(qint64 attempt, const QString& reason)
{
    if (attempt == m_attempt && m_running) {
        fail(RealtimeFailureDetail{reason, std::nullopt});
    }
}

void RealtimeConnection::receive(const QByteArray& bytes, qint64 attempt)
{
    if (attempt != m_attempt) {
        return;
    }
    std::optional<RealtimeInbound> message;
    try {
        message = RealtimeInbound::decode(bytes);
    } catch (const std::exception&) {
        if (m_running) {
            fail(RealtimeFailureDetail{QString(invalidMessage), std::nullopt});
        }
        return;
    }

    QPointer<RealtimeConnection> self(this);
    perform(m_subscriptions.receive(*message));
    if (!self || attempt != m_attempt) {
        return;
    }
    if (const std::optional<qint64> heartbeat = m_subscriptions.heartbeatMillis()) {
        arm(std::chrono::milliseconds(*heartbeat), attempt);
    }
}

void RealtimeConnection::perform(const QList<RealtimeAction>& actions)
{
    QPointer<RealtimeConnection> self(this);
    const qint64 attempt = m_attempt;
    for (const RealtimeAction& action : actions) {
        // A callback may have stopped, restarted or destroyed the link: the rest belonged to it.
        if (!self || attempt != m_attempt) {
            return;
        }
        if (const auto* send = std::get_if<RealtimeAction::Send>(&action.value)) {
            if (m_socket) {
                // Fire and forget: a frame that is not sent is not repeated.
                m_socket->sendTextMessage(QString::fromUtf8(send->frame.encoded()));
            }
        } else if (const auto* emitted = std::get_if<RealtimeAction::Emit>(&action.value)) {
            if (std::holds_alternative<RealtimeEvent::Ready>(emitted->event.value)) {
                m_failures = 0;
                setState(State::connected());
                if (!self || attempt != m_attempt) {
                    return;
                }
            }
            // A copy: the owner may replace the callback, or destroy this object, from inside it.
            if (const auto callback = onEvent) {
                callback(emitted->event);
            }
        } else if (const auto* failure = std::get_if<RealtimeAction::Fail>(&action.value)) {
            fail(failure->detail);
            return;
        }
    }
}

void RealtimeConnection::fail(const RealtimeFailureDetail& detail)
{
    // At the log's default level (a warning to Qt): above the state lines, not an error.
    qCWarning(lcRealtime, "realtime closed: %s", qUtf8Printable(loggable(detail.loggedReason())));
    teardown();
    scheduleRetry(detail);
}

void RealtimeConnection::scheduleRetry(const RealtimeFailureDetail& detail)
{
    if (!m_running) {
        return;
    }
    ++m_failures;

    std::chrono::milliseconds delay;
    State next;
    if (detail.reason == unauthorizedReason) {
        // A refused session: the service's proposed delay is not used.
        delay = unauthorizedDelay;
        next = State::unauthorized();
    } else {
        if (detail.retryAfterMillis && *detail.retryAfterMillis >= 1) {
            delay = TimerSource::clamp(std::chrono::milliseconds(*detail.retryAfterMillis));
        } else {
            delay = backoff(m_failures);
        }
        next = State::waiting(m_clock.nowMilliseconds() + delay.count());
    }

    qCInfo(lcRealtime, "realtime reconnect in %lld ms (failure %lld: %s)", qint64(delay.count()), m_failures,
           qUtf8Printable(loggable(detail.loggedReason())));
    m_retry.reset();
    QPointer<RealtimeConnection> self(this);
    setState(next);
    if (!self || !m_running || m_state != next) {
        return; // the owner stopped or reconnected the link from its state callback
    }
    m_retry = m_timers.start(delay, [this] {
        m_retry.reset();
        connectNow();
    });
}

void RealtimeConnection::arm(std::chrono::milliseconds timeout, qint64 attempt)
{
    m_watchdog = m_timers.start(TimerSource::clamp(timeout), [this, attempt] {
        if (attempt == m_attempt && m_running) {
            fail(RealtimeFailureDetail{QString(timeoutReason), std::nullopt});
        }
    });
}

void RealtimeConnection::setState(State state)
{
    if (state == m_state) {
        return;
    }
    m_state = std::move(state);
    qCInfo(lcRealtime, "realtime state %s", qUtf8Printable(m_state.description()));
    if (const auto callback = onStateChange) {
        callback(State(m_state));
    }
}

// --- Helpers ---------------------------------------------------------------------------------------

std::chrono::milliseconds RealtimeConnection::backoff(qint64 failures)
{
    const qint64 power = std::clamp<qint64>(failures - 1, 0, 5);
    return std::min(std::chrono::milliseconds(1000LL << power), maximumBackoff);
}

QString RealtimeConnection::loggable(const QString& reason)
{
    return SystemLog::loggable(reason, maximumLoggedReasonLength);
}

std::optional<int> RealtimeConnection::handshakeStatus(QAbstractSocket::SocketError error,
                                                       const QString& socketErrorString)
{
    // Qt reports a refused handshake as a refused connection worded "...: Unhandled http status
    // code: 401 (Unauthorized)." in whatever language its catalogue speaks; the number stands alone
    // (not part of an address or a port) and comes before the server's own reason phrase.
    if (error != QAbstractSocket::ConnectionRefusedError) {
        return std::nullopt;
    }
    static const QRegularExpression pattern(QStringLiteral("(?<![\\d.:])([1-5]\\d\\d)(?![\\d.:])"));
    const QRegularExpressionMatch match = pattern.match(socketErrorString);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).toInt();
}

} // namespace pelorin
