#include "core/GuardedTransfer.h"

#include "core/NetworkReplyAwait.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

namespace pelorin {

namespace {

using namespace std::chrono_literals;

// A jar that keeps nothing, so no cookie ever travels from one answer to a later request.
class NoCookieJar final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// The process's one network manager, made on first use on the main thread. It goes while the
// application object is still whole (a post routine): left alive, its own thread would go on
// delivering events after the application object is gone, and the process would crash on the way out.
QNetworkAccessManager* sharedManager = nullptr;

void dropSharedManager()
{
    // Replies still running end as aborted, so whatever awaits them finishes (and frees itself) now
    // rather than waiting forever on a reply that the manager's deletion takes away unfinished.
    if (sharedManager) {
        const QList<QNetworkReply*> running = sharedManager->findChildren<QNetworkReply*>();
        for (const QPointer<QNetworkReply>& reply : QList<QPointer<QNetworkReply>>(running.begin(), running.end())) {
            if (reply && !reply->isFinished()) {
                reply->abort();
            }
        }
    }
    delete sharedManager;
    sharedManager = nullptr;
}

QNetworkAccessManager& network()
{
    if (!sharedManager) {
        Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
        auto* made = new QNetworkAccessManager();
        made->setCookieJar(new NoCookieJar(made));
        made->setCache(nullptr);
        made->setStrictTransportSecurityEnabled(false);
        made->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        // Time-outs are the transfer's own, on its timer source.
        made->setTransferTimeout(0);
        sharedManager = made;
        qAddPostRoutine(dropSharedManager);
    }
    return *sharedManager;
}

// Nothing of one transfer reaches another: no cache, no cookies, no cached credentials.
void keepNothing(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // Redirects are judged here, hop by hop.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(0);
}

// A read may be sent again; anything else acts on the server, and Qt must not send it a second time.
bool isRead(const QByteArray& verb)
{
    return verb == "GET" || verb == "HEAD";
}

// A body that can be read once only. Qt quietly sends a request again when its connection closes
// before the answer came, also after the server read it, but only when it can rewind the body: with
// this one it cannot, and the transfer fails instead of acting twice.
class OnceOnlyBody final : public QIODevice
{
public:
    explicit OnceOnlyBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }
    // Without the sequential device's warning that QIODevice::reset() would log.
    bool reset() override { return false; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, m_data.size() - m_read);
        std::memcpy(data, m_data.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

// Sends one hop. What is not a read goes with a body Qt cannot rewind, so it reaches the server at
// most once; a read may be sent again by Qt, as before.
QNetworkReply* send(QNetworkAccessManager& manager, QNetworkRequest request, const GuardedTransfer::Options& options)
{
    if (isRead(options.verb)) {
        return options.body ? manager.sendCustomRequest(request, options.verb, *options.body)
                            : manager.sendCustomRequest(request, options.verb);
    }
    auto* body = new OnceOnlyBody(options.body.value_or(QByteArray()));
    // Qt streams a body it does not buffer, and only as long as the request says.
    request.setHeader(QNetworkRequest::ContentLengthHeader, body->bytesAvailable());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    QNetworkReply* reply = manager.sendCustomRequest(request, options.verb, body);
    body->setParent(reply);
    return reply;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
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

QString sizeText(qint64 bytes)
{
    constexpr qint64 kib = 1024;
    if (bytes > 0 && bytes % (kib * kib) == 0) {
        return QStringLiteral("%1 MiB").arg(bytes / (kib * kib));
    }
    if (bytes > 0 && bytes % kib == 0) {
        return QStringLiteral("%1 KiB").arg(bytes / kib);
    }
    return QStringLiteral("%1 bytes").arg(bytes);
}

// Watches the hops of one transfer: the two time-outs, the cap, and the body a sink takes. A stop
// aborts the reply from the event loop, never inside the signal or timer that found the reason.
class Watch
{
public:
    enum class Stop
    {
        none,
        timedOut,
        tooLarge,
        sinkFailed,
        // A sink was given and the answer is not 2xx: its body is left unread.
        notStreamed,
    };

    Watch(const GuardedTransfer::Options& options, TimerSource& timers) : m_options(options), m_timers(timers)
    {
        if (m_options.totalTimeout > 0ms) {
            m_total = m_timers.start(m_options.totalTimeout, [this] { stop(Stop::timedOut); });
        }
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch() { release(); }

    // Watches the reply of the next hop; the previous one goes.
    void watch(QNetworkReply* reply)
    {
        release();
        m_reply = reply;
        m_streamed = 0;
        m_requestSent = false;
        const auto touch = [this] { restartIdle(); };
        m_connections = {
            QObject::connect(reply, &QNetworkReply::requestSent, reply, [this] { m_requestSent = true; }),
            QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { take(); }),
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply, touch),
            QObject::connect(reply, &QNetworkReply::uploadProgress, reply, touch),
            QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, touch),
        };
        restartIdle();
    }

    // Hands what has arrived to the sink, or leaves it in the reply and measures it.
    void take()
    {
        if (!m_reply || m_stop != Stop::none) {
            return;
        }
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!m_options.sink || !status.isValid() || mayBeFollowed(status.toInt())) {
            if (isOver(m_reply->bytesAvailable())) {
                stop(Stop::tooLarge);
            }
            return;
        }
        if (status.toInt() / 100 != 2) {
            stop(Stop::notStreamed);
            return;
        }
        const QByteArray chunk = m_reply->readAll();
        m_streamed += chunk.size();
        if (isOver(m_streamed)) {
            stop(Stop::tooLarge);
            return;
        }
        if (chunk.isEmpty()) {
            return;
        }
        try {
            m_options.sink(chunk);
        } catch (...) {
            m_sinkError = std::current_exception();
            stop(Stop::sinkFailed);
        }
    }

    Stop stopped() const { return m_stop; }
    // Whether any of this hop's request went out: Qt (6.4) says so once the header and the first
    // chunk of the body (up to 16 KiB) were written, not the last byte. Only a request of which
    // nothing was written is known to have done nothing on the server.
    bool requestSent() const { return m_requestSent; }
    const std::exception_ptr& sinkError() const { return m_sinkError; }

private:
    bool isOver(qint64 bytes) const { return m_options.maximumBody >= 0 && bytes > m_options.maximumBody; }

    bool mayBeFollowed(int status) const
    {
        return m_options.redirect && isRedirect(status) && m_reply->hasRawHeader(QByteArrayLiteral("Location"));
    }

    void restartIdle()
    {
        if (m_stop == Stop::none && m_options.idleTimeout > 0ms) {
            m_idle = m_timers.start(m_options.idleTimeout, [this] { stop(Stop::timedOut); });
        }
    }

    void stop(Stop reason)
    {
        if (m_stop != Stop::none) {
            return;
        }
        m_stop = reason;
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

    void release()
    {
        for (const QMetaObject::Connection& connection : m_connections) {
            QObject::disconnect(connection);
        }
        m_connections.clear();
        if (m_reply) {
            if (!m_reply->isFinished()) {
                m_reply->abort();
            }
            m_reply->deleteLater();
        }
        m_reply = nullptr;
    }

    const GuardedTransfer::Options& m_options;
    TimerSource& m_timers;
    QPointer<QNetworkReply> m_reply;
    QList<QMetaObject::Connection> m_connections;
    std::unique_ptr<Timer> m_total;
    std::unique_ptr<Timer> m_idle;
    Stop m_stop = Stop::none;
    std::exception_ptr m_sinkError;
    qint64 m_streamed = 0;
    bool m_requestSent = false;
};

} // namespace

OversizedAnswer::OversizedAnswer(qint64 maximumBody)
    : TransportError(QNetworkReply::UnknownNetworkError,
                     QStringLiteral("The answer from the server was larger than %1.").arg(sizeText(maximumBody)))
{}

std::optional<QByteArray> GuardedTransfer::Answer::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

bool GuardedTransfer::isNoLessSafe(const QUrl& from, const QUrl& to)
{
    if (!to.isValid() || !isWebScheme(to)) {
        return false;
    }
    return !(from.scheme().toLower() == u"https" && to.scheme().toLower() == u"http");
}

QCoro::Task<GuardedTransfer::Answer> GuardedTransfer::run(QNetworkRequest request, Options options, TimerSource& timers,
                                                          CancelToken token)
{
    token.throwIfCancelled();
    keepNothing(request);
    Watch watch(options, timers);

    // A request of which nothing was written (a kept-alive connection that was closing as the request
    // took it) cannot have acted on the server: it is sent once more. Qt's requestSent comes with the
    // header and the body's first chunk, so it tells only that; counting upload progress instead would
    // send again a body the server may have begun to act on. Qt says nothing of an empty body's
    // request going out, so that one is never sent again.
    const bool hasBody = options.body && !options.body->isEmpty();
    bool resent = false;
    for (int redirects = 0;; ++redirects) {
        QNetworkReply* reply = send(network(), request, options);
        watch.watch(reply);
        co_await awaitReply(reply, token);
        // What arrived with the end of the answer.
        watch.take();

        switch (watch.stopped()) {
        case Watch::Stop::timedOut:
            throw TransportError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
        case Watch::Stop::tooLarge:
            throw OversizedAnswer(options.maximumBody);
        case Watch::Stop::sinkFailed:
            std::rethrow_exception(watch.sinkError());
        case Watch::Stop::notStreamed:
        case Watch::Stop::none:
            break;
        }

        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool hasStatus = statusAttribute.isValid();
        // Qt only turns 4xx and 5xx statuses into errors: an error beside any other status is a
        // broken answer (a compressed body that fails to inflate or trips Qt's bomb check). The
        // abort of an answer left unread is this transfer's own.
        QNetworkReply::NetworkError error = reply->error();
        if (error == QNetworkReply::ContentReSendError) {
            // Where Qt would send a body again that it cannot rewind. With no answer, the connection
            // closed: a request of which nothing was written goes once more; once anything was, the
            // server may have acted on it, and it fails as a closed connection does, in Qt's words.
            // With an answer (a 307 or 308, for which Qt readies the body again), that answer stands.
            if (!hasStatus && !watch.requestSent() && hasBody && !resent) {
                resent = true;
                --redirects;
                continue;
            }
            if (!hasStatus) {
                throw TransportError(QNetworkReply::RemoteHostClosedError,
                                     QCoreApplication::translate("QHttp", "Connection closed"));
            }
            error = QNetworkReply::NoError;
        }
        if (watch.stopped() == Watch::Stop::none && error != QNetworkReply::NoError &&
            (!hasStatus || statusAttribute.toInt() < 400 || isTransferFailure(error, hasStatus))) {
            throw TransportError(error, reply->errorString());
        }

        Answer answer;
        answer.status = hasStatus ? statusAttribute.toInt() : 0;
        answer.url = reply->url();
        answer.headers = reply->rawHeaderPairs();
        if (watch.stopped() == Watch::Stop::none) {
            answer.body = reply->readAll();
        }

        const std::optional<QByteArray> location = answer.header(QByteArrayLiteral("Location"));
        if (!options.redirect || !isRedirect(answer.status) || !location) {
            co_return answer;
        }
        const std::optional<QUrl> next =
            options.redirect(answer.url, answer.url.resolved(QUrl::fromEncoded(location->trimmed())));
        if (!next) {
            co_return answer;
        }
        if (redirects >= options.maximumRedirects) {
            throw TransportError(QNetworkReply::TooManyRedirectsError, QStringLiteral("Too many redirects."));
        }
        // As browsers do: 303, and 301/302 after a POST, continue as a GET without the body.
        const bool becomesGet = answer.status == 303 || ((answer.status == 301 || answer.status == 302) &&
                                                         options.verb == QByteArrayLiteral("POST"));
        if (becomesGet && options.verb != QByteArrayLiteral("HEAD")) {
            options.verb = QByteArrayLiteral("GET");
            options.body.reset();
            request.setRawHeader(QByteArrayLiteral("Content-Type"), QByteArray());
            request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
        }
        request.setUrl(*next);
    }
}

} // namespace pelorin
