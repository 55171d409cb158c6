/*
 * Sends the requests to the service and judges its answers. The calls build a URL and a request
 * and hand them to transfer(), which applies the limits, the redirect rule and cancellation. It
 * returns HTTP error answers as they are; getData() and postData() turn those into errors through
 * serverError(). The response cache is shared by the GETs in flight and can change at every await.
 * A coroutine here may resume after the client is gone, so it must test a guard before using
 * members again, or use none.
 */
#include "client/PelorinAPIClient.h"

#include "client/APIErrorEnvelope.h"
#include "client/ClientIdentity.h"
#include "client/LogCategories.h"
#include "core/Error.h"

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

// A request as log lines name it: the verb and the URL without user info, query or fragment, so no
// credential or query value reaches the log. Headers and bodies never do.
QByteArray described(const QByteArray& verb, const QUrl& url)
{
    return verb + ' ' +
           url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString().toUtf8();
}

} // namespace

// The URL builder reads the stored configuration, because the parameter has been moved from by
// then. This depends on m_configuration being declared before m_urlBuilder. The timers are held by
// reference and must outlive the client.
PelorinAPIClient::PelorinAPIClient(APIClientConfiguration configuration, TimerSource& timers, QObject* parent)
    : QObject(parent), m_configuration(std::move(configuration)), m_urlBuilder(m_configuration.baseURL),
      m_timers(timers)
{}

PelorinAPIClient::~PelorinAPIClient()
{
    // Calls in flight are aborted from the event loop and end with Cancelled.
    m_lifetime.cancel();
}

// Without `authenticated` the request carries no Authorization header, as the sign-in calls need.
// The content type is left to the callers that send a body.
QNetworkRequest PelorinAPIClient::makeRequest(const QUrl& url, bool authenticated) const
{
    QNetworkRequest request(url);
    request.setRawHeader(acceptHeader, jsonType);
    if (authenticated) {
        request.setRawHeader(authorizationHeader, QByteArrayLiteral("Bearer ") + m_configuration.token.toUtf8());
    }
    request.setRawHeader(userAgentHeader, ClientIdentity::userAgent().toUtf8());
    return request;
}

// The arguments are taken by value so that they live in the coroutine's frame while it is
// suspended.
QCoro::Task<PelorinAPIClient::HttpAnswer> PelorinAPIClient::transfer(QNetworkRequest request, QByteArray verb,
                                                                     std::optional<QByteArray> body, RedirectRule rule,
                                                                     CancelToken token)
{
    // A call that is already cancelled sends nothing.
    token.throwIfCancelled();
    // Ends when the caller cancels or the client goes away.
    CancelSource call(token);
    // The callback refers to the local `call`, so the registration is declared after it and thus
    // destroyed before it.
    CancelRegistration lifetime = m_lifetime.token().onCancel([&call] { call.cancel(); });

    GuardedTransfer::Options options;
    options.verb = std::move(verb);
    options.body = std::move(body);
    options.idleTimeout = idleTimeout;
    options.totalTimeout = transferTimeout;
    options.maximumBody = maximumBodySize;
    options.maximumRedirects = maximumRedirects;
    // The token never leaves the origin.
    options.redirect = [builder = m_urlBuilder, rule](const QUrl&, const QUrl& to) -> std::optional<QUrl> {
        // Works on the captured copy of the builder and not on the client, which may be gone when
        // a redirect arrives.
        if (to.isValid() && builder.isSameOrigin(to)) {
            return to;
        }
        if (rule == RedirectRule::refuseOtherOrigin) {
            throw PelorinAPIError(PelorinAPIError::Kind::unsafeAuthorizationResponse);
        }
        // Not followed, the redirect itself becomes the answer. A 302 then lies outside 200 to
        // 299, so getData() and postData() report it as a server error.
        return std::nullopt;
    };

    // Failures only, and at debug: the callers log what the user gets to see.
    const QByteArray verbName = options.verb;
    // Copied first, because the request is moved into the transfer and the log lines still need
    // its URL.
    const QUrl url = request.url();
    HttpAnswer answer;
    try {
        // After this await no member of the client is used, so the coroutine can still finish once
        // the client is destroyed.
        answer = co_await GuardedTransfer::run(std::move(request), std::move(options), m_timers, call.token());
    } catch (const TransportError& error) {
        qCDebug(lcClient, "%s failed: %s", described(verbName, url).constData(), qUtf8Printable(loggedFailure(error)));
        throw;
    }
    if (answer.status == 0) {
        qCDebug(lcClient, "%s: not an HTTP answer", described(verbName, url).constData());
        throw PelorinAPIError(PelorinAPIError::Kind::invalidResponse);
    }
    if (answer.status >= 400) {
        qCDebug(lcClient, "%s: HTTP %d", described(verbName, url).constData(), answer.status);
    }
    co_return answer;
}

QCoro::Task<QByteArray> PelorinAPIClient::getData(QUrl url, CancelToken token)
{
    QNetworkRequest request = makeRequest(url, true);
    const auto cached = m_responseCache.constFind(url);
    // An entry with an empty ETag has nothing to compare, so the request goes out unconditional.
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
        // Looked up again, since the iterator from before the await may no longer be valid.
        // Another GET can have emptied the cache meanwhile, which leaves a 304 without a body to
        // return.
        const auto entry = m_responseCache.constFind(url);
        if (entry == m_responseCache.constEnd()) {
            throw PelorinAPIError(PelorinAPIError::Kind::emptyCachedResponse);
        }
        co_return entry->data;
    }
    if (answer.status >= 200 && answer.status <= 299) {
        if (const std::optional<QByteArray> etag = answer.header(etagHeader)) {
            // With 64 entries held, a new URL empties the cache and is then stored alone. A URL
            // already in it replaces its own entry and leaves the others.
            if (m_responseCache.size() >= maximumCacheEntries && !m_responseCache.contains(url)) {
                m_responseCache.clear();
            }
            // Latin-1 maps each byte to one character and back, so the ETag is later sent exactly
            // as it was received.
            m_responseCache.insert(url, CacheEntry{QString::fromLatin1(*etag), answer.body});
        }
        co_return answer.body;
    }
    throw serverError(answer.status, answer.body);
}

// Needs no guard after the await, as it uses only the answer and the static serverError().
QCoro::Task<QByteArray> PelorinAPIClient::postData(QString path, std::optional<QByteArray> body, CancelToken token)
{
    QNetworkRequest request = makeRequest(m_urlBuilder.apiURL(path), true);
    // No body means no content type either; an empty but present body would still get one.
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
    // Not a coroutine itself: it passes on the task of get(), which takes the path and query by
    // value, so no local here has to outlive the return.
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
    // This path lies under API v4, so the URL is built here; the get() that takes a path would
    // build an app API URL.
    QUrl url = m_urlBuilder.apiV4URL(QStringLiteral("users/me"));
    const QByteArray body = co_await getData(std::move(url), std::move(token));
    // Decoded directly on the calling thread, whatever the size of the body. Only static code runs
    // after the await, so no guard is needed.
    co_return decodeAnswer<PelorinUserIdentity>(body);
}

QString PelorinAPIClient::realtimeSubprotocol()
{
    return QStringLiteral("pelorin.realtime.v1");
}

// The returned reference holds only until the caller's next suspension; after that the client must
// be required again.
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
    // "https" becomes "wss" and any other scheme "ws"; host, port and path stay as they were.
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

// For 401 and 403 the body is not looked at. For other statuses, a body that is no error envelope
// leaves the message empty, and the status still tells what happened.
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
