#pragma once

#include "live/RealtimeEvent.h"
#include "live/RealtimeFailureDetail.h"
#include "live/RealtimeStream.h"
#include "live/RealtimeSubscriptions.h"

#include <QList>
#include <QMap>
#include <QNetworkRequest>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QWebSocket;

namespace pelorin {

class Clock;
class Timer;
class TimerSource;

// The one WebSocket link over which the service announces changes. It opens a socket with the
// request its owner supplies, hands every inbound frame to the wire layer and the subscription logic,
// and carries out what they decide: frames to send, events for the owner, or a close and a retry.
// It watches the link for silence and reconnects with back-off. Main thread only; every timer goes
// through the given TimerSource, so tests run it in virtual time against a real loopback socket.
//
// The owner stops it before dropping it. State changes, close reasons and retries are logged under
// "pelorin.live.realtime".
class RealtimeConnection final : public QObject
{
    Q_OBJECT

public:
    // The link's state. Equal when the cases are equal and, for Waiting, the times are equal.
    struct State
    {
        // A reconnect is scheduled at `retryAt` (milliseconds since 1970).
        struct Waiting
        {
            qint64 retryAt = 0;
            bool operator==(const Waiting&) const = default;
        };
        // Not running.
        struct Idle
        {
            bool operator==(const Idle&) const = default;
        };
        // A socket was opened; no greeting has been accepted yet.
        struct Connecting
        {
            bool operator==(const Connecting&) const = default;
        };
        // The service's greeting was accepted.
        struct Connected
        {
            bool operator==(const Connected&) const = default;
        };
        // The service refused the session; a reconnect is scheduled after 300 seconds.
        struct Unauthorized
        {
            bool operator==(const Unauthorized&) const = default;
        };

        std::variant<Waiting, Idle, Connecting, Connected, Unauthorized> value = Idle{};

        bool operator==(const State&) const = default;

        static State waiting(qint64 retryAt) { return State{Waiting{retryAt}}; }
        static State idle() { return State{Idle{}}; }
        static State connecting() { return State{Connecting{}}; }
        static State connected() { return State{Connected{}}; }
        static State unauthorized() { return State{Unauthorized{}}; }

        template <class Case> bool is() const { return std::holds_alternative<Case>(value); }

        // For the log: the case name, and for Waiting the retry time ("waiting until 2024-…Z").
        QString description() const;
    };

    // What opens one socket: the handshake request (URL, bearer token, user agent) and the
    // subprotocols to offer.
    struct Request
    {
        QNetworkRequest request;
        QStringList subprotocols;

        // Takes a request that names its subprotocols in a "Sec-WebSocket-Protocol" header (as the
        // service client's realtimeRequest() does) and moves them to `subprotocols`, so the handshake
        // offers each of them exactly once.
        static Request fromClientRequest(QNetworkRequest request);
    };
    // Called anew at every connection attempt. May throw: the attempt then waits for a retry like
    // any failure, with the reason "invalid_endpoint".
    using RequestMaker = std::function<Request()>;

    // The reasons this connection closes with on its own (the subscription logic and the service add
    // theirs). "unauthorized" is also the service's own code for a refused session.
    static constexpr QLatin1StringView invalidEndpoint{"invalid_endpoint"};
    static constexpr QLatin1StringView unauthorizedReason = RealtimeFailureDetail::unauthorized;
    static constexpr QLatin1StringView closedReason{"closed"};
    static constexpr QLatin1StringView invalidMessage{"invalid_message"};
    static constexpr QLatin1StringView timeoutReason{"timeout"};

    // The silence allowed between opening a socket and an accepted greeting.
    static constexpr std::chrono::milliseconds greetingTimeout{15'000};
    // The wait after the service refused the session.
    static constexpr std::chrono::milliseconds unauthorizedDelay{300'000};
    // The longest back-off step.
    static constexpr std::chrono::milliseconds maximumBackoff{30'000};
    // The close code sent at every teardown (going away).
    static constexpr int teardownCloseCode = 1001;
    // How much of a service-chosen close reason reaches the log.
    static constexpr qsizetype maximumLoggedReasonLength = 120;

    // wantedHints: the hint kinds wanted per stream scope, handed to the subscription logic.
    RealtimeConnection(QMap<QString, QSet<QString>> wantedHints, RequestMaker makeRequest, TimerSource& timers,
                       Clock& clock, QObject* parent = nullptr);
    ~RealtimeConnection() override;

    // Set by the owner once. onEvent receives every event (after the state change that goes with
    // it: Connected comes before the Ready event); onStateChange receives every real change of state.
    // Either may stop the connection or even destroy it.
    std::function<void(const RealtimeEvent&)> onEvent;
    std::function<void(const State&)> onStateChange;

    const State& state() const { return m_state; }
    // Whether the owner wants the link (between start() and stop()).
    bool running() const { return m_running; }
    // The streams the owner last asked for; handed to the subscription logic at every connect.
    const QList<RealtimeStream>& desiredStreams() const { return m_desiredStreams; }
    // Failures since the last accepted greeting: they drive the back-off.
    qint64 failures() const { return m_failures; }
    // The subscription logic: desired streams, stored resume cursors, current subscriptions.
    const RealtimeSubscriptions& subscriptions() const { return m_subscriptions; }

    // Starts the link when not running; does nothing when running already.
    void start();
    // Ends the link: closes the socket (1001), cancels the watchdog and any retry, state Idle.
    // Stored cursors stay, so a later start() resumes.
    void stop();
    // The streams to follow, in order. Before an accepted greeting this only records them; after
    // it, the unsubscribe and subscribe frames for what changed are sent at once.
    void setDesiredStreams(QList<RealtimeStream> streams);
    // While running and Waiting, Idle or Unauthorized: connects at once (after a wake from sleep).
    void reconnectIfIdle();

    // The back-off after the given number of consecutive failures (1 s, 2 s, 4 s, 8 s, 16 s, then 30 s).
    static std::chrono::milliseconds backoff(qint64 failures);
    // A close reason as it may reach the log: control characters replaced, length capped.
    static QString loggable(const QString& reason);
    // The HTTP status with which the service refused a WebSocket handshake, read from the socket's
    // error text (the only place Qt reports it); nullopt for any other error. Only the number is
    // read, so a translated text still gives it.
    static std::optional<int> handshakeStatus(QAbstractSocket::SocketError error, const QString& socketErrorString);
    // What the realtime socket takes in at most, as one frame or one message.
    static constexpr qint64 maximumIncomingSize = 1024 * 1024;

private:
    struct SocketDeleter
    {
        void operator()(QWebSocket* socket) const;
    };

    void connectNow();
    void teardown();
    void perform(const QList<RealtimeAction>& actions);
    void receive(const QByteArray& bytes, qint64 attempt);
    void socketFailed(qint64 attempt, const QString& reason);
    void fail(const RealtimeFailureDetail& detail);
    void scheduleRetry(const RealtimeFailureDetail& detail);
    void arm(std::chrono::milliseconds timeout, qint64 attempt);
    void setState(State state);

    RequestMaker m_makeRequest;
    TimerSource& m_timers;
    Clock& m_clock;

    State m_state;
    RealtimeSubscriptions m_subscriptions;
    QList<RealtimeStream> m_desiredStreams;
    std::unique_ptr<QWebSocket, SocketDeleter> m_socket;
    qint64 m_attempt = 0;
    qint64 m_failures = 0;
    bool m_running = false;
    std::unique_ptr<Timer> m_watchdog;
    std::unique_ptr<Timer> m_retry;
};

} // namespace pelorin
