#include "update/UpdateSession.h"

#include "client/ClientIdentity.h"
#include "core/Error.h"
#include "core/NetworkReplyAwait.h"
#include "platform/PlatformWords.h"
#include "update/FileSystemError.h"
#include "update/UpdateFailure.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <functional>
#include <memory>

namespace pelorin {

namespace {

// What became of one transfer besides Qt's own outcome.
struct TransferWatch
{
    bool timedOut = false;
    bool overLimit = false;
    bool wrongStatus = false;
    bool writeFailed = false;
};

// Reads one GET answer into `sink` while it arrives: aborts on a status other than 200, on more
// than `limit` bytes, on a failed write, or after `idle` without progress.
class Transfer
{
public:
    using Sink = std::function<bool(const QByteArray&)>;

    Transfer(QNetworkReply* reply, TimerSource& timers, std::chrono::milliseconds idle, qint64 limit, Sink sink)
        : m_reply(reply), m_timers(timers), m_idle(idle), m_limit(limit), m_sink(std::move(sink))
    {
        m_connections = {
            QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { take(); }),
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [this] { restart(); }),
            QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] { restart(); }),
        };
        restart();
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer()
    {
        for (const QMetaObject::Connection& connection : m_connections) {
            QObject::disconnect(connection);
        }
        if (m_reply) {
            if (!m_reply->isFinished()) {
                m_reply->abort();
            }
            m_reply->deleteLater();
        }
    }

    // Takes what is left once the reply has finished.
    void finish()
    {
        if (m_reply && !stopped()) {
            take();
        }
    }

    const TransferWatch& watch() const { return m_watch; }

private:
    bool stopped() const { return m_watch.timedOut || m_watch.overLimit || m_watch.wrongStatus || m_watch.writeFailed; }

    void take()
    {
        if (!m_reply || stopped()) {
            return;
        }
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() != 200) {
            // The body of an error page is of no use: stop reading it.
            m_watch.wrongStatus = true;
            stop();
            return;
        }
        const QByteArray chunk = m_reply->readAll();
        m_received += chunk.size();
        if (m_received > m_limit) {
            m_watch.overLimit = true;
            stop();
            return;
        }
        if (!chunk.isEmpty() && !m_sink(chunk)) {
            m_watch.writeFailed = true;
            stop();
        }
    }

    void restart()
    {
        if (!stopped()) {
            m_timer = m_timers.start(m_idle, [this] {
                m_watch.timedOut = true;
                stop();
            });
        }
    }

    void stop()
    {
        m_timer.reset();
        // Aborting finishes the reply, which resumes the waiting call: do it from the event loop.
        QPointer<QNetworkReply> reply = m_reply;
        QMetaObject::invokeMethod(
            reply.data(),
            [reply] {
                if (reply && !reply->isFinished()) {
                    reply->abort();
                }
            },
            Qt::QueuedConnection);
    }

    QPointer<QNetworkReply> m_reply;
    TimerSource& m_timers;
    std::chrono::milliseconds m_idle;
    qint64 m_limit;
    Sink m_sink;
    qint64 m_received = 0;
    TransferWatch m_watch;
    std::unique_ptr<Timer> m_timer;
    QList<QMetaObject::Connection> m_connections;
};

QNetworkRequest plainRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("User-Agent"), ClientIdentity::userAgent().toUtf8());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(UpdateSession::maximumRedirects);
    // Time-outs are the session's own, on its timer source.
    request.setTransferTimeout(0);
    return request;
}

// The outcome of a finished transfer that is not ours to judge (a failure of the network itself).
void throwIfTransportFailed(QNetworkReply* reply, const TransferWatch& watch)
{
    if (watch.timedOut) {
        throw TransportError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() && reply->error() != QNetworkReply::NoError) {
        throw TransportError(reply->error(), reply->errorString());
    }
    const QNetworkReply::NetworkError error = reply->error();
    const bool networkFailure = error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
    if (networkFailure && !watch.overLimit && !watch.wrongStatus && !watch.writeFailed) {
        throw TransportError(error, reply->errorString());
    }
}

} // namespace

UpdateSession::UpdateSession(TimerSource& timers, QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_timers(timers)
{
    // Nothing is kept: no disk cache; cookies, if any, stay in memory with the session.
    m_network->setCache(nullptr);
}

UpdateSession::~UpdateSession()
{
    // Calls in flight end with Cancelled now, while their replies still exist: the manager
    // deletes its replies without finishing them, which would leave the calls waiting forever.
    m_lifetime.cancel();
    for (QNetworkReply* reply : m_network->findChildren<QNetworkReply*>()) {
        if (!reply->isFinished()) {
            reply->abort();
        }
    }
}

QString UpdateSession::manifestName()
{
    return platformWords::releaseManifestName();
}

QCoro::Task<ReleaseManifest> UpdateSession::manifest(QString baseURL, CancelToken token)
{
    std::optional<QUrl> url = ReleaseManifest::downloadsURL(baseURL);
    if (!url) {
        throw UpdateFailure(UpdateFailure::Kind::unreadableManifest);
    }
    url->setPath(url->path() + manifestName());

    QPointer<UpdateSession> self(this);
    CancelSource call(token);
    CancelRegistration lifetime = m_lifetime.token().onCancel([&call] { call.cancel(); });
    auto body = std::make_shared<QByteArray>();
    QNetworkReply* reply = m_network->get(plainRequest(*url));
    Transfer transfer(reply, m_timers, manifestTimeout, manifestLimit, [body](const QByteArray& chunk) {
        body->append(chunk);
        return true;
    });
    co_await awaitReply(reply, call.token());
    if (!self) {
        throw Cancelled();
    }
    transfer.finish();
    throwIfTransportFailed(reply, transfer.watch());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (transfer.watch().overLimit || transfer.watch().wrongStatus || status.toInt() != 200) {
        throw UpdateFailure(UpdateFailure::Kind::unreadableManifest);
    }
    try {
        co_return JsonReader::decodeBody<ReleaseManifest>(*body);
    } catch (const DecodeError&) {
        throw UpdateFailure(UpdateFailure::Kind::unreadableManifest);
    }
}

QCoro::Task<void> UpdateSession::download(QUrl url, QString path, CancelToken token)
{
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw FileSystemError(file->errorString());
    }
    QPointer<UpdateSession> self(this);
    CancelSource call(token);
    CancelRegistration lifetime = m_lifetime.token().onCancel([&call] { call.cancel(); });
    QNetworkReply* reply = m_network->get(plainRequest(url));
    Transfer transfer(reply, m_timers, downloadIdleTimeout, m_downloadLimit,
                      [file](const QByteArray& chunk) { return file->write(chunk) == chunk.size(); });
    co_await awaitReply(reply, call.token());
    if (!self) {
        throw Cancelled();
    }
    transfer.finish();
    throwIfTransportFailed(reply, transfer.watch());
    if (transfer.watch().writeFailed) {
        throw FileSystemError(file->errorString());
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (transfer.watch().overLimit || transfer.watch().wrongStatus || status.toInt() != 200) {
        throw UpdateFailure(UpdateFailure::Kind::download);
    }
    if (!file->flush()) {
        throw FileSystemError(file->errorString());
    }
    file->close();
}

} // namespace pelorin
