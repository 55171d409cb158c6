#pragma once

#include "core/CancelToken.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

template <class T> class QPromise;

namespace pelorin {

class TimerSource;

// Project favicons, fetched from the projects' own sites at most once per address for the life of the
// process; failures are remembered too. Main thread only. Fetched through the process's guarded transfer:
// no token, no cookies, no service headers go to a project's site.
//
// A fetch is guarded: http and https only, at most 1 MiB, at most 3 redirects and never to a less safe
// scheme, 10 seconds, raster formats only, dimensions checked before anything is decoded. Lookups of an
// address that is being fetched wait for that one fetch.
class FaviconCache final : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 maximumBodyBytes = 1 << 20;
    static constexpr int maximumRedirects = 3;
    static constexpr int maximumDecodedSide = 1024;
    static constexpr int storedSide = 64;
    static constexpr std::chrono::milliseconds timeout{10'000};

    // The process's cache, made on first use.
    static FaviconCache& shared();

    explicit FaviconCache(TimerSource& timers, QObject* parent = nullptr);
    FaviconCache();
    ~FaviconCache() override;

    // The favicon at `url`: from memory, or fetched once. Nothing without an address, for an address
    // other than http or https, and for one that failed before.
    QCoro::Task<std::optional<QImage>> image(std::optional<QUrl> url);

    // What the cache holds now, without fetching.
    std::optional<QImage> cachedImage(const QUrl& url) const;
    bool isMiss(const QUrl& url) const;
    bool isFetching(const QUrl& url) const { return m_fetches.contains(url); }

    // Whether a redirect may be followed: to http or https only, and never from https to http.
    static bool mayRedirect(const QUrl& from, const QUrl& to);

    // The image in a fetched body: png, ico, gif, jpeg or bmp by their signatures, at most 1024 pixels on
    // each side as their headers say; the ico frame nearest 64 pixels; scaled down to at most 64.
    static std::optional<QImage> decode(const QByteArray& body);

Q_SIGNALS:
    // A fetch has ended: its outcome is stored, unless the cache itself abandoned it.
    void fetchFinished(const QUrl& url);

private:
    static QCoro::Task<std::optional<QImage>> ready(std::optional<QImage> image);
    static QCoro::Task<std::optional<QImage>> awaitFetch(QPointer<FaviconCache> self, QUrl url,
                                                         std::shared_ptr<QPromise<void>> fetching);
    static QCoro::Task<void> fetch(QPointer<FaviconCache> self, QUrl url, std::shared_ptr<QPromise<void>> done);

    TimerSource& m_timers;
    QHash<QUrl, QImage> m_images;
    QSet<QUrl> m_misses;
    // One fetch per address; lookups that overlap it wait for its promise.
    QHash<QUrl, std::shared_ptr<QPromise<void>>> m_fetches;
    CancelSource m_lifetime;
};

} // namespace pelorin
