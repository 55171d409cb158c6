#pragma once

#include "client/APIClientConfiguration.h"
#include "client/DeviceAuthorizationChallenge.h"
#include "client/DeviceAuthorizationPollResult.h"
#include "client/IgnoredResponse.h"
#include "client/PelorinAPIError.h"
#include "client/PelorinProject.h"
#include "client/PelorinURLBuilder.h"
#include "client/PelorinUserIdentity.h"
#include "client/PortfolioSummary.h"
#include "client/QueryItem.h"
#include "core/CancelToken.h"
#include "core/GuardedTransfer.h"
#include "core/JsonReader.h"
#include "core/TimerSource.h"
#include "platform/MemoryTrim.h"

#include <QByteArray>
#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <concepts>
#include <exception>
#include <optional>
#include <type_traits>

namespace pelorin {

class Clock;

// What the generic POST can send as a JSON body: a record with `QJsonObject toJson() const`, a
// JSON object or array, or a map of texts. A record that also has `QByteArray encodedJson() const`
// is sent as that text, which must be the compact text of its toJson().
template <class T>
concept JsonRequestBody = std::same_as<T, QJsonObject> || std::same_as<T, QJsonArray> ||
    std::same_as<T, QMap<QString, QString>> || requires(const T& body)
{
    {
        body.toJson()
        } -> std::convertible_to<QJsonObject>;
};

// The one HTTP client of the service, bound to one deployment and one session token. It lives on
// the main thread: its requests go through the process's guarded transfer (no disk cache, no
// cookies, nothing shared with another client but connections), many in flight at once, and it
// keeps a conditional-GET cache (at most 64 ETag and body entries, emptied as a whole) that only
// the generic GET changes.
//
// Every call takes a cancel token: a cancelled call aborts its request and ends with Cancelled. A
// failed transfer (refused, offline, time-out, TLS) ends with TransportError; an HTTP answer is
// judged by its status and fails with PelorinAPIError. A transfer fails with a time-out after 20 s
// without progress or 30 s in all. Redirects are followed only within the deployment's origin, so
// the bearer token never leaves it. Destroying the client cancels what is in flight.
class PelorinAPIClient : public QObject
{
    Q_OBJECT

public:
    struct CacheEntry
    {
        QString etag;
        QByteArray data;

        bool operator==(const CacheEntry&) const = default;
    };

    static constexpr qsizetype maximumCacheEntries = 64;
    static constexpr std::chrono::milliseconds idleTimeout{20'000};
    static constexpr std::chrono::milliseconds transferTimeout{30'000};
    static constexpr int maximumRedirects = 10;
    // The largest answer body taken in, counted after decompression; past it the transfer is aborted.
    static constexpr qint64 maximumBodySize = qint64(64) * 1024 * 1024;

    // Throws the URLBuilderError of the base URL.
    explicit PelorinAPIClient(APIClientConfiguration configuration, TimerSource& timers = TimerSource::system(),
                              QObject* parent = nullptr);
    ~PelorinAPIClient() override;

    const APIClientConfiguration& configuration() const { return m_configuration; }
    const PelorinURLBuilder& urlBuilder() const { return m_urlBuilder; }
    // The deployment's host, as log lines name it.
    QString host() const { return m_urlBuilder.baseURL().host(); }
    const QHash<QUrl, CacheEntry>& responseCache() const { return m_responseCache; }

    // Authenticated, conditional GET of a complete URL (built through urlBuilder()), decoded with
    // the strict JSON reader as Answer (a record with `static Answer decode(const JsonReader&)`, a
    // QList of them, ...). A body that does not decode is PelorinAPIError::invalidResponse.
    template <class Answer> QCoro::Task<Answer> get(QUrl url, CancelToken token);

    // The same for an app API path ("projects", "projects/<encoded id>/work", ...).
    template <class Answer> QCoro::Task<Answer> get(QString path, QueryItems queryItems, CancelToken token);

    // Authenticated POST to an app API path with a JSON body. With the answer type IgnoredResponse
    // the answer body is not read.
    template <class Answer, JsonRequestBody Body> QCoro::Task<Answer> post(QString path, Body body, CancelToken token);

    // The same without a body (no "Content-Type" either).
    template <class Answer> QCoro::Task<Answer> post(QString path, CancelToken token);

    // The undecoded body of a 2xx answer (or the cached body for a 304) of the generic GET.
    QCoro::Task<QByteArray> getData(QUrl url, CancelToken token);
    // The undecoded body of a 2xx answer of the generic POST; `body` is JSON text, or nothing.
    QCoro::Task<QByteArray> postData(QString path, std::optional<QByteArray> body, CancelToken token);

    // The projects, archived ones left out.
    QCoro::Task<QList<PelorinProject>> projects(CancelToken token);
    // The portfolio of a range ("7d", "30d", ...) with that many trend points.
    QCoro::Task<PortfolioSummary> portfolio(QString range, int trendPoints, CancelToken token);
    // The signed-in user, from the API v4 path "users/me".
    QCoro::Task<PelorinUserIdentity> currentUser(CancelToken token);

    // The client for a step of a call that may outlive it (a read held through a QPointer): throws
    // Cancelled when the token has fired or the client is gone (signed out, replaced).
    static PelorinAPIClient& require(const QPointer<PelorinAPIClient>& client, const CancelToken& token);

    // The request that opens the realtime WebSocket: ws(s) URL, bearer token, user agent and the
    // subprotocol header; no "Accept". Throws URLBuilderError or PelorinAPIError::invalidResponse.
    QNetworkRequest realtimeRequest() const;
    static QString realtimeSubprotocol();

    // The error for a failed HTTP answer: 401 notAuthenticated, 403 forbidden, else `server` with
    // the status and the error body's useful message.
    static PelorinAPIError serverError(int status, const QByteArray& body);

    // Browser sign-in. Neither call carries the session token, touches the cache, or follows a
    // redirect to another origin (unsafeAuthorizationResponse, before anything is re-sent).
    QCoro::Task<DeviceAuthorizationChallenge> startDeviceAuthorization(CancelToken token);
    QCoro::Task<DeviceAuthorizationPollResult> pollDeviceAuthorization(DeviceAuthorizationChallenge challenge,
                                                                       CancelToken token);
    // Polls the request until the service decides it: approved, expired or consumed, never pending.
    // Each poll comes one gap after the last answer (the first one gap after the call): the
    // challenge's interval, but at least a second. At or past its expiry (read from `clock`) the
    // request counts as expired without another poll. Throws what a poll throws (a failed poll is
    // not tried again), and Cancelled once `token` fires. The gaps run on `timers`; it and `clock`
    // must outlive the call unless `token` fires first.
    QCoro::Task<DeviceAuthorizationPollResult> waitForDeviceAuthorization(DeviceAuthorizationChallenge challenge,
                                                                          const Clock& clock, TimerSource& timers,
                                                                          CancelToken token);

    // Decodes a 2xx body as Answer; a body of the wrong shape is invalidResponse.
    template <class Answer> static Answer decodeAnswer(const QByteArray& body)
    {
        try {
            return JsonReader::decodeBody<Answer>(body);
        } catch (const DecodeError&) {
            throw PelorinAPIError(PelorinAPIError::Kind::invalidResponse);
        }
    }

    // Bodies above this are decoded on a worker thread so that no decode stalls the main thread.
    static constexpr qsizetype backgroundDecodeBytes = 1024 * 1024;

    // decodeAnswer, on a worker thread for a large body, resuming on the calling thread; the freed
    // heap of a large decode is handed back to the system. Throws Cancelled when the token fired
    // meanwhile.
    template <class Answer> static QCoro::Task<Answer> decodeAnswerAsync(QByteArray body, CancelToken token);

    template <JsonRequestBody Body> static QByteArray encodeBody(const Body& body)
    {
        if constexpr (std::same_as<Body, QJsonObject> || std::same_as<Body, QJsonArray>) {
            return compactJson(body);
        } else if constexpr (std::same_as<Body, QMap<QString, QString>>) {
            QJsonObject object;
            for (auto it = body.constBegin(); it != body.constEnd(); ++it) {
                object.insert(it.key(), it.value());
            }
            return compactJson(object);
        } else if constexpr (requires {
                                 {
                                     body.encodedJson()
                                     } -> std::same_as<QByteArray>;
                             }) {
            return body.encodedJson();
        } else {
            return compactJson(QJsonObject(body.toJson()));
        }
    }

private:
    template <class Answer, class Outcome> static Outcome decodeOffThread(QByteArray body);

    // An HTTP answer: status, body, the URL that answered and its headers.
    using HttpAnswer = GuardedTransfer::Answer;

    enum class RedirectRule
    {
        // A redirect within the origin is followed; one elsewhere ends the call as its own answer.
        followSameOrigin,
        // A redirect within the origin is followed; one elsewhere is unsafeAuthorizationResponse.
        refuseOtherOrigin,
    };

    QNetworkRequest makeRequest(const QUrl& url, bool authenticated) const;
    QCoro::Task<HttpAnswer> transfer(QNetworkRequest request, QByteArray verb, std::optional<QByteArray> body,
                                     RedirectRule rule, CancelToken token);
    void checkSignInAnswer(const HttpAnswer& answer) const;

    APIClientConfiguration m_configuration;
    PelorinURLBuilder m_urlBuilder;
    TimerSource& m_timers;
    CancelSource m_lifetime;
    QHash<QUrl, CacheEntry> m_responseCache;
};

template <class Answer> QCoro::Task<Answer> PelorinAPIClient::get(QUrl url, CancelToken token)
{
    const QByteArray body = co_await getData(std::move(url), token);
    Answer answer = co_await decodeAnswerAsync<Answer>(body, std::move(token));
    co_return answer;
}

template <class Answer>
QCoro::Task<Answer> PelorinAPIClient::get(QString path, QueryItems queryItems, CancelToken token)
{
    QUrl url = m_urlBuilder.apiURL(path, queryItems);
    const QByteArray body = co_await getData(std::move(url), token);
    Answer answer = co_await decodeAnswerAsync<Answer>(body, std::move(token));
    co_return answer;
}

template <class Answer, JsonRequestBody Body>
QCoro::Task<Answer> PelorinAPIClient::post(QString path, Body body, CancelToken token)
{
    std::optional<QByteArray> encoded = encodeBody(body);
    const QByteArray answer = co_await postData(std::move(path), std::move(encoded), token);
    if constexpr (std::is_same_v<Answer, IgnoredResponse>) {
        co_return IgnoredResponse{};
    } else {
        Answer decoded = co_await decodeAnswerAsync<Answer>(answer, std::move(token));
        co_return decoded;
    }
}

template <class Answer> QCoro::Task<Answer> PelorinAPIClient::post(QString path, CancelToken token)
{
    const QByteArray answer = co_await postData(std::move(path), std::nullopt, token);
    if constexpr (std::is_same_v<Answer, IgnoredResponse>) {
        co_return IgnoredResponse{};
    } else {
        Answer decoded = co_await decodeAnswerAsync<Answer>(answer, std::move(token));
        co_return decoded;
    }
}

template <class Answer> QCoro::Task<Answer> PelorinAPIClient::decodeAnswerAsync(QByteArray body, CancelToken token)
{
    if (body.size() <= backgroundDecodeBytes) {
        co_return decodeAnswer<Answer>(body);
    }
    // The worker hands back the answer or what it threw; QtConcurrent itself only carries
    // QException subclasses.
    struct Outcome
    {
        std::optional<Answer> answer;
        std::exception_ptr error;
    };
    QFuture<Outcome> future = QtConcurrent::run(&PelorinAPIClient::decodeOffThread<Answer, Outcome>, std::move(body));
    Outcome outcome = co_await future;
    token.throwIfCancelled();
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    co_return std::move(*outcome.answer);
}

template <class Answer, class Outcome> Outcome PelorinAPIClient::decodeOffThread(QByteArray body)
{
    Outcome outcome;
    try {
        outcome.answer.emplace(decodeAnswer<Answer>(body));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    body = QByteArray();
    MemoryTrim::releaseFreedMemory();
    return outcome;
}

} // namespace pelorin
