#pragma once

#include "core/CancelToken.h"
#include "core/Error.h"
#include "core/TimerSource.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace pelorin {

// A body past the cap of its transfer, which was aborted there.
class OversizedAnswer final : public TransportError
{
public:
    explicit OversizedAnswer(qint64 maximumBody);
    QString logDescription() const override { return QStringLiteral("an answer over the size cap"); }
};

// Every HTTP transfer of the process: one request over the process's one network manager, guarded
// by a time-out without progress and one for the whole transfer (both on a TimerSource), a cap on
// the body counted after decompression, redirects judged hop by hop by the caller, and an abort
// when the token fires. A request that is not a read (GET, HEAD) reaches the server at most once:
// when its connection closes before the answer, it fails as a closed connection does instead of
// being sent again. Main thread only.
//
// The manager keeps nothing from one transfer for another: no cookies (a Set-Cookie is never sent
// back), no cache, no credentials, no HSTS list. Only connections are reused.
class GuardedTransfer
{
public:
    // Judges a redirect from the URL that answered to where its Location points (resolved, maybe
    // invalid): the URL to ask next, or nothing to end with the redirect itself as the answer. It may
    // throw to end the transfer with its own error.
    using RedirectRule = std::function<std::optional<QUrl>(const QUrl& from, const QUrl& to)>;
    // Takes the body of a 2xx answer while it arrives. What it throws ends the transfer.
    using Sink = std::function<void(const QByteArray& chunk)>;

    struct Options
    {
        QByteArray verb = QByteArrayLiteral("GET");
        std::optional<QByteArray> body;
        // Zero: no such time-out. The whole-transfer one spans the redirects.
        std::chrono::milliseconds idleTimeout{0};
        std::chrono::milliseconds totalTimeout{0};
        // The largest body of one answer, counted after decompression; negative: no cap.
        qint64 maximumBody = -1;
        int maximumRedirects = 0;
        // Unset: a redirect is the answer.
        RedirectRule redirect;
        // Unset: the body is collected into the answer. Set: a final answer other than 2xx is not
        // read at all (the body of an error page is of no use to a stream).
        Sink sink;
    };

    struct Answer
    {
        // Zero for an answer that is not HTTP.
        int status = 0;
        // The URL that gave this answer, after the redirects followed.
        QUrl url;
        QList<QNetworkReply::RawHeaderPair> headers;
        // Empty when a sink took it, or when a sink would not take it.
        QByteArray body;

        // The first header of that name, in any letter case.
        std::optional<QByteArray> header(const QByteArray& name) const;
    };

    // Sends `request` and gives the final answer, whatever its status. Throws Cancelled when the
    // token fires; TransportError when the transfer itself fails (refused, offline, TLS, a broken
    // answer, a time-out, too many redirects); OversizedAnswer past the cap; and what the sink or
    // the redirect rule throws.
    static QCoro::Task<Answer> run(QNetworkRequest request, Options options, TimerSource& timers, CancelToken token);

    // A redirect that is never less safe: to http or https only, and never from https to http.
    static bool isNoLessSafe(const QUrl& from, const QUrl& to);
};

} // namespace pelorin
