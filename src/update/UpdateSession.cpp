/*
 * Reads the release manifest into memory and streams a download into a new file, both through
 * GuardedTransfer with the limits set by readOptions. Each call can be ended by the caller's token
 * or by the session's destruction, and either way ends with Cancelled. An answer that arrived but
 * is unusable becomes an UpdateFailure, while transport errors pass through to the caller.
 */
#include "update/UpdateSession.h"

#include "client/ClientIdentity.h"
#include "core/Error.h"
#include "core/GuardedTransfer.h"
#include "platform/PlatformWords.h"
#include "update/FileSystemError.h"
#include "update/UpdateFailure.h"

#include <QFile>
#include <QPointer>
#include <memory>

namespace pelorin {

namespace {

QNetworkRequest plainRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("User-Agent"), ClientIdentity::userAgent().toUtf8());
    return request;
}

GuardedTransfer::Options readOptions(std::chrono::milliseconds idleTimeout, qint64 limit)
{
    GuardedTransfer::Options options;
    options.idleTimeout = idleTimeout;
    options.maximumBody = limit;
    options.maximumRedirects = UpdateSession::maximumRedirects;
    options.redirect = [](const QUrl& from, const QUrl& to) -> std::optional<QUrl> {
        if (GuardedTransfer::isNoLessSafe(from, to)) {
            return to;
        }
        // Down from https to http fails the transfer; a redirect off the web is an answer like any other.
        if (to.isValid() && to.scheme().toLower() == u"http") {
            throw TransportError(QNetworkReply::InsecureRedirectError, QStringLiteral("Insecure redirect"));
        }
        // The redirect is not followed, so its own status reaches the caller, where anything but
        // 200 is a failure.
        return std::nullopt;
    };
    return options;
}

} // namespace

UpdateSession::UpdateSession(TimerSource& timers, QObject* parent) : QObject(parent), m_timers(timers) {}

UpdateSession::~UpdateSession()
{
    // Calls in flight are aborted from the event loop and end with Cancelled.
    m_lifetime.cancel();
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
    // Plain concatenation, which relies on the path ending in a slash, as in "/downloads/".
    url->setPath(url->path() + manifestName());

    QPointer<UpdateSession> self(this);
    CancelSource call(token);
    // Only `call` is handed to the transfer: it is built on the caller's token, and this
    // registration adds the session's end. The callback refers to `call`, so the registration is
    // declared after it and destroyed before it.
    CancelRegistration lifetime = m_lifetime.token().onCancel([&call] { call.cancel(); });
    GuardedTransfer::Answer answer;
    try {
        answer = co_await GuardedTransfer::run(plainRequest(*url), readOptions(manifestTimeout, manifestLimit),
                                               m_timers, call.token());
    } catch (const OversizedAnswer&) {
        throw UpdateFailure(UpdateFailure::Kind::unreadableManifest);
    }
    // The session can go away during the transfer; even an answer that came in whole is then
    // dropped.
    if (!self) {
        throw Cancelled();
    }
    if (answer.status != 200) {
        throw UpdateFailure::answered(UpdateFailure::Kind::unreadableManifest, answer.status);
    }
    try {
        co_return JsonReader::decodeBody<ReleaseManifest>(answer.body);
    } catch (const DecodeError&) {
        throw UpdateFailure(UpdateFailure::Kind::unreadableManifest);
    }
}

QCoro::Task<void> UpdateSession::download(QUrl url, QString path, CancelToken token)
{
    // Shared between this frame and the sink below, so the file lives as long as either needs it.
    auto file = std::make_shared<QFile>(path);
    // NewOnly makes the open fail when the path already exists.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw FileSystemError(file->errorString());
    }
    QPointer<UpdateSession> self(this);
    CancelSource call(token);
    CancelRegistration lifetime = m_lifetime.token().onCancel([&call] { call.cancel(); });
    GuardedTransfer::Options options = readOptions(downloadIdleTimeout, m_downloadLimit);
    // Chunks go to the file as they come, so a large download is not gathered in memory. A short
    // write, on a full disk for example, throws out of the sink.
    options.sink = [file](const QByteArray& chunk) {
        if (file->write(chunk) != chunk.size()) {
            throw FileSystemError(file->errorString());
        }
    };
    GuardedTransfer::Answer answer;
    try {
        answer = co_await GuardedTransfer::run(plainRequest(url), std::move(options), m_timers, call.token());
    } catch (const OversizedAnswer&) {
        throw UpdateFailure(UpdateFailure::Kind::download);
    }
    if (!self) {
        throw Cancelled();
    }
    if (answer.status != 200) {
        throw UpdateFailure::answered(UpdateFailure::Kind::download, answer.status);
    }
    // QFile buffers its writes, so an error may surface only here; close() returns nothing that
    // could report it.
    if (!file->flush()) {
        throw FileSystemError(file->errorString());
    }
    file->close();
}

} // namespace pelorin
