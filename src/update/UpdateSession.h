#pragma once

#include "app/ReleaseManifest.h"
#include "core/CancelToken.h"
#include "core/TimerSource.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>

namespace pelorin {

// The HTTP reads of the self-updater, the manifest and the download, through the process's guarded
// transfer: nothing is cached or kept, no token or credential is ever sent, and a redirect never
// goes from https to http. Main thread only.
class UpdateSession : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 manifestLimit = 256 * 1024;
    static constexpr qint64 downloadLimit = qint64(512) * 1024 * 1024;
    // A read fails with a time-out after this long without progress.
    static constexpr std::chrono::milliseconds manifestTimeout{60'000};
    static constexpr std::chrono::milliseconds downloadIdleTimeout{30'000};
    static constexpr int maximumRedirects = 10;

    explicit UpdateSession(TimerSource& timers = TimerSource::system(), QObject* parent = nullptr);
    ~UpdateSession() override;

    // The release manifest under the base URL's "/downloads/". No usable base URL, a status other
    // than 200, a body over the cap or one that does not decode: UpdateFailure unreadableManifest.
    // A failed transfer: TransportError.
    QCoro::Task<ReleaseManifest> manifest(QString baseURL, CancelToken token);
    static QString manifestName();

    // Streams `url` into the file at `path` (created, never overwritten). A status other than 200
    // or a body over the cap: UpdateFailure download; a failed transfer: TransportError; a file
    // that cannot be written: an Error with the system's text.
    QCoro::Task<void> download(QUrl url, QString path, CancelToken token);

    // A smaller cap, so tests can exceed it cheaply.
    void setDownloadLimit(qint64 bytes) { m_downloadLimit = bytes; }

private:
    TimerSource& m_timers;
    CancelSource m_lifetime;
    qint64 m_downloadLimit = downloadLimit;
};

} // namespace pelorin
