#include "client/PelorinAPIClient.h"

#include "client/APIErrorEnvelope.h"
#include "client/ClientIdentity.h"
#include "core/Error.h"
#include "core/NetworkReplyAwait.h"

#include <QNetworkAccessManager>
#include <QPointer>

namespace pelorin {

namespace {

const QByteArray acceptHeader = QByteArrayLiteral("Accept");
const QByteArray authorizationHeader = QByteArrayLiteral("Authorization");
const QByteArray userAgentHeader = QByteArrayLiteral("User-Agent");
const QByteArray contentTypeHeader = QByteArrayLiteral("Content-Type");
const QByteArray ifNoneMatchHeader = QByteArrayLiteral("If-None-Match");
const QByteArray etagHeader = QByteArrayLiteral("ETag");
const QByteArray jsonType = QByteArrayLiteral("application/json");

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Errors Qt sets for a failed transfer, as opposed to the ones it derives from an HTTP status:
// the network and proxy ranges, and a broken answer (bad framing, bad compression). Qt gives a 407
// answer a proxy error too, but with a status it is an answer like any other.
bool isTransferFailure(QNetworkReply::NetworkError error, bool hasStatus)
{
    if (error == QNetworkReply::ProxyAuthenticationRequiredError && hasStatus) {
        return false;
    }
    return (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           error == QNetworkReply::ProtocolFailure;
}

// Deletes the reply when the transfer ends, however it ends.
class ReplyGuard
{
public:
    explicit ReplyGuard(QNetworkReply* reply) : m_reply(reply) {}
    ReplyGuard(const ReplyGuard&) = delete;
    ReplyGuard& operator=(const ReplyGuard&) = delete;
    ~ReplyGuard()
    {
        if (m_reply) {
            if (!m_reply->isFinished()) {
                m_reply->abort();
            }
            m_reply->deleteLater();
        }
    }

private:
    QPointer<QNetworkReply> m_reply;
};

// The two time-outs of one call: no progress for 20 s, or 30 s in all (redirects included).
class Watchdog
{
public:
    explicit Watchdog(TimerSource& timers) : m_timers(timers)
    {
        m_whole = m_timers.start(PelorinAPIClient::transferTimeout, [this] { fire(); });
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() { forget(); }

    void watch(QNetworkReply* reply)
    {
        forget();
        m_reply = reply;
        const auto touch = [this] { restartIdle(); };
        m_connections = {
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply, touch),
            QObject::connect(reply, &QNetworkReply::uploadProgress, reply, touch),
            QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, touch),
        };
        restartIdle();
    }

    bool timedOut() const { return m_timedOut; }

private:
    void forget()
    {
        for (const QMetaObject::Connection& connection : m_connections) {
            QObject::disconnect(connection);
        }
        m_connections.clear();
    }

    void restartIdle()
    {
        if (!m_timedOut) {
            m_idle = m_timers.start(PelorinAPIClient::idleTimeout, [this] { fire(); });
        }
    }

    void fire()
    {
        if (m_timedOut) {
            return;
        }
        m_timedOut = true;
        // Aborting resumes the waiting call; do it from the event loop, not inside the timer.
        QPointer<QNetworkReply> reply = m_reply;
        if (reply) {
            QMetaObject::invokeMethod(
                reply.data(),
                [reply] {
                    if (reply && !reply->isFinished()) {
                        reply->abort();
                    }
                },
                Qt::QueuedConnection);
        }
    }

    TimerSource& m_timers;
    QPointer<QNetworkReply> m_reply;
    QList<QMetaObject::Connection> m_connections;
    std::unique_ptr<Timer> m_whole;
    std::unique_ptr<Timer> m_idle;
    bool m_timedOut = false;
};

// Aborts `reply` once more than maximumBodySize bytes have arrived. Qt hands out the body
// decompressed, so this counts what the body becomes, not what crossed the wire.
std::shared_ptr<bool> capBody(QNetworkReply* reply)
{
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, tooLarge] {
        if (!*tooLarge && reply->bytesAvailable() > PelorinAPIClient::maximumBodySize) {
            *tooLarge = true;
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    });
    return tooLarge;
}

} // namespace

// The network manager and the transfers that still use it. A reply whose manager is deleted is
// deleted with it and never finishes, and the aborts that end a gone client's calls are queued on
// the replies: so once the client is gone, the manager goes with the last transfer, whatever order
// the event loop delivers the aborts and the deletions in.
struct PelorinAPIClient::Transfers
{
    QNetworkAccessManager* network = nullptr;
    int inFlight = 0;
    bool clientGone = false;

    // Counts one transfer for as long as it lives.
    class InFlight
    {
    public:
        explicit InFlight(std::shared_ptr<Transfers> transfers) : m_transfers(std::move(transfers))
        {
            ++m_transfers->inFlight;
        }
        InFlight(const InFlight&) = delete;
        InFlight& operator=(const InFlight&) = delete;
        ~InFlight()
        {
            --m_transfers->inFlight;
            m_transfers->releaseIfUnused();
        }

    private:
        std::shared_ptr<Transfers> m_transfers;
    };

    void releaseIfUnused()
    {
        if (clientGone && inFlight == 0 && network) {
            // Later: the last transfer ends inside its reply's signal, and the reply is the manager's child.
            std::exchange(network, nullptr)->deleteLater();
        }
    }
};

std::optional<QByteArray> PelorinAPIClient::HttpAnswer::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

PelorinAPIClient::PelorinAPIClient(APIClientConfiguration configuration, TimerSource& timers, QObject* parent)
    : QObject(parent), m_configuration(std::move(configuration)), m_urlBuilder(m_configuration.baseURL),
      m_timers(timers), m_network(new QNetworkAccessManager()), m_transfers(std::make_shared<Transfers>())
{
    m_transfers->network = m_network;
    // Nothing of the service's data is kept on disk: no cache is set, cookies stay in memory.
    m_network->setCache(nullptr);
}

PelorinAPIClient::~PelorinAPIClient()
{
    // Calls in flight are aborted from the event loop and end with Cancelled; the manager that owns
    // their replies goes once the last of them has ended.
    m_lifetime.cancel();
    m_transfers->clientGone = true;
    if (m_transfers->inFlight == 0) {
        m_transfers->network = nullptr;
        delete m_network;
    }
}

QNetworkRequest PelorinAPIClient::makeRequest(const QUrl& url, bool authenticated) const
{
    QNetworkRequest request(url);
    request.setRawHeader(acceptHeader, jsonType);
    if (authenticated) {
        request.setRawHeader(authorizationHeader, QByteArrayLiteral("Bearer ") + m_configuration.token.toUtf8());
    }
    request.setRawHeader(userAgentHeader, ClientIdentity::userAgent().toUtf8());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects are judged here, hop by hop, so that the token never leaves the origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

QCoro::Task<PelorinAPIClient::HttpAnswer> PelorinAPIClient::transfer(QNetworkRequest request, QByteArray verb,
                                                                     std::optional<QByteArray> body, RedirectRule rule,
                                                                     CancelToken token)
{
    token.throwIfCancelled();
    QPointer<PelorinAPIClient> self(this);
    Transfers::InFlight inFlight(m_transfers);
    // Ends when the caller cancels or the client goes away.
    CancelSource call(token);
    CancelRegistration lifetime = m_lifetime.token().onCancel([&call] { call.cancel(); });
    Watchdog watchdog(m_timers);

    for (int hop = 0;; ++hop) {
        QNetworkReply* reply =
            body ? m_network->sendCustomRequest(request, verb, *body) : m_network->sendCustomRequest(request, verb);
        ReplyGuard guard(reply);
        watchdog.watch(reply);
        const std::shared_ptr<bool> tooLarge = capBody(reply);

        co_await awaitReply(reply, call.token());
        if (!self) {
            throw Cancelled();
        }
        if (watchdog.timedOut()) {
            throw TransportError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
        }
        if (*tooLarge) {
            throw TransportError(QNetworkReply::UnknownNetworkError,
                                 QStringLiteral("The answer from the server was larger than 64 MiB."));
        }

        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Qt only turns 4xx and 5xx statuses into errors: an error beside any other status is a
        // broken answer (a compressed body that fails to inflate or trips Qt's bomb check).
        const bool brokenAnswer =
            statusAttribute.isValid() && statusAttribute.toInt() < 400 && reply->error() != QNetworkReply::NoError;
        if (brokenAnswer || isTransferFailure(reply->error(), statusAttribute.isValid()) ||
            (!statusAttribute.isValid() && reply->error() != QNetworkReply::NoError)) {
            throw TransportError(reply->error(), reply->errorString());
        }
        if (!statusAttribute.isValid()) {
            throw PelorinAPIError(PelorinAPIError::Kind::invalidResponse);
        }

        HttpAnswer answer;
        answer.status = statusAttribute.toInt();
        answer.url = reply->url();
        answer.headers = reply->rawHeaderPairs();
        answer.body = reply->readAll();

        const std::optional<QByteArray> location = answer.header(QByteArrayLiteral("Location"));
        if (!isRedirect(answer.status) || !location) {
            co_return answer;
        }
        const QUrl target = answer.url.resolved(QUrl::fromEncoded(location->trimmed()));
        if (!target.isValid() || !m_urlBuilder.isSameOrigin(target)) {
            if (rule == RedirectRule::refuseOtherOrigin) {
                throw PelorinAPIError(PelorinAPIError::Kind::unsafeAuthorizationResponse);
            }
            co_return answer;
        }
        if (hop >= maximumRedirects) {
            throw TransportError(QNetworkReply::TooManyRedirectsError, QStringLiteral("Too many redirects."));
        }
        // As browsers do: 303, and 301/302 after a POST, continue as a GET without the body.
        const bool becomesGet = answer.status == 303 ||
                                ((answer.status == 301 || answer.status == 302) && verb == QByteArrayLiteral("POST"));
        if (becomesGet && verb != QByteArrayLiteral("HEAD")) {
            verb = QByteArrayLiteral("GET");
            body.reset();
            request.setRawHeader(contentTypeHeader, QByteArray());
            request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
        }
        request.setUrl(target);
    }
}

QCoro::Task<QByteArray> PelorinAPIClient::getData(QUrl url, CancelToken token)
{
    QNetworkRequest request = makeRequest(url, true);
    const auto cached = m_responseCache.constFind(url);
    if (cached != m_responseCache.constEnd() && !cached->etag.isEmpty()) {
        request.setRawHeader(ifNoneMatchHeader, cached->etag.toLatin1());
    }

    QPointer<PelorinAPIClient> self(this);
    const HttpAnswer answer =
        co_await transfer(request, QByteArrayLiteral("GET"), std::nullopt, RedirectRule::followSameOrigin, token);
    if (!self) {
        throw Cancelled();
    }

    if (answer.status == 304) {
        const auto entry = m_responseCache.constFind(url);
        if (entry == m_responseCache.constEnd()) {
            throw PelorinAPIError(PelorinAPIError::Kind::emptyCachedResponse);
        }
        co_return entry->data;
    }
    if (answer.status >= 200 && answer.status <= 299) {
        if (const std::optional<QByteArray> etag = answer.header(etagHeader)) {
            if (m_responseCache.size() >= maximumCacheEntries && !m_responseCache.contains(url)) {
                m_responseCache.clear();
            }
            m_responseCache.insert(url, CacheEntry{QString::fromLatin1(*etag), answer.body});
        }
        co_return answer.body;
    }
    throw serverError(answer.status, answer.body);
}

QCoro::Task<QByteArray> PelorinAPIClient::postData(QString path, std::optional<QByteArray> body, CancelToken token)
{
    QNetworkRequest request = makeRequest(m_urlBuilder.apiURL(path), true);
    if (body) {
        request.setRawHeader(contentTypeHeader, jsonType);
    }
    const HttpAnswer answer =
        co_await transfer(request, QByteArrayLiteral("POST"), std::move(body), RedirectRule::followSameOrigin, token);
    if (answer.status >= 200 && answer.status <= 299) {
        co_return answer.body;
    }
    throw serverError(answer.status, answer.body);
}

QCoro::Task<QList<PelorinProject>> PelorinAPIClient::projects(CancelToken token)
{
    return get<QList<PelorinProject>>(
        QStringLiteral("projects"), {{QStringLiteral("include_archived"), QStringLiteral("false")}}, std::move(token));
}

QCoro::Task<PortfolioSummary> PelorinAPIClient::portfolio(QString range, int trendPoints, CancelToken token)
{
    return get<PortfolioSummary>(
        QStringLiteral("portfolio-kpis"),
        {{QStringLiteral("range"), range}, {QStringLiteral("trend_points"), QString::number(trendPoints)}},
        std::move(token));
}

QCoro::Task<PelorinUserIdentity> PelorinAPIClient::currentUser(CancelToken token)
{
    QUrl url = m_urlBuilder.apiV4URL(QStringLiteral("users/me"));
    const QByteArray body = co_await getData(std::move(url), std::move(token));
    co_return decodeAnswer<PelorinUserIdentity>(body);
}

QString PelorinAPIClient::realtimeSubprotocol()
{
    return QStringLiteral("pelorin.realtime.v1");
}

PelorinAPIClient& PelorinAPIClient::require(const QPointer<PelorinAPIClient>& client, const CancelToken& token)
{
    token.throwIfCancelled();
    if (!client) {
        throw Cancelled();
    }
    return *client;
}

QNetworkRequest PelorinAPIClient::realtimeRequest() const
{
    QUrl url = m_urlBuilder.apiV4URL(QStringLiteral("realtime/websocket"));
    url.setScheme(url.scheme().toLower() == QLatin1StringView("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    if (!url.isValid()) {
        throw PelorinAPIError(PelorinAPIError::Kind::invalidResponse);
    }
    QNetworkRequest request(url);
    request.setRawHeader(authorizationHeader, QByteArrayLiteral("Bearer ") + m_configuration.token.toUtf8());
    request.setRawHeader(userAgentHeader, ClientIdentity::userAgent().toUtf8());
    request.setRawHeader(QByteArrayLiteral("Sec-WebSocket-Protocol"), realtimeSubprotocol().toUtf8());
    return request;
}

PelorinAPIError PelorinAPIClient::serverError(int status, const QByteArray& body)
{
    if (status == 401) {
        return PelorinAPIError(PelorinAPIError::Kind::notAuthenticated);
    }
    if (status == 403) {
        return PelorinAPIError(PelorinAPIError::Kind::forbidden);
    }
    const std::optional<APIErrorEnvelope> envelope = APIErrorEnvelope::fromBody(body);
    return PelorinAPIError::server(status, envelope ? envelope->usefulMessage() : QString());
}

} // namespace pelorin
