#include "popover/FaviconCache.h"

#include "client/ClientIdentity.h"
#include "core/Error.h"
#include "core/GuardedTransfer.h"
#include "core/TimerSource.h"
#include "platform/DetachedTask.h"
#include "popover/LogCategories.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageReader>
#include <QNetworkRequest>
#include <QPromise>
#include <cstdlib>

namespace pelorin {
namespace {

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

// The format a body's first bytes announce, among the raster formats a favicon may have. Qt could decode
// more (svg, xpm, ...), but nothing else is accepted from a site.
QByteArray rasterFormat(const QByteArray& body)
{
    if (body.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"))) {
        return QByteArrayLiteral("png");
    }
    if (body.startsWith("GIF87a") || body.startsWith("GIF89a")) {
        return QByteArrayLiteral("gif");
    }
    if (body.startsWith(QByteArrayLiteral("\xff\xd8\xff"))) {
        return QByteArrayLiteral("jpeg");
    }
    if (body.startsWith("BM")) {
        return QByteArrayLiteral("bmp");
    }
    if (body.startsWith(QByteArray("\x00\x00\x01\x00", 4))) {
        return QByteArrayLiteral("ico");
    }
    return {};
}

bool fits(const QSize& size)
{
    return size.isValid() && !size.isEmpty() && size.width() <= FaviconCache::maximumDecodedSide &&
           size.height() <= FaviconCache::maximumDecodedSide;
}

// Qt's allocation limit is process-wide: lowered only while a favicon decodes, on the main thread.
class AllocationLimit
{
public:
    explicit AllocationLimit(int megabytes) : m_previous(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(megabytes);
    }
    ~AllocationLimit() { QImageReader::setAllocationLimit(m_previous); }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    int m_previous;
};

} // namespace

FaviconCache& FaviconCache::shared()
{
    static FaviconCache* cache = new FaviconCache();
    return *cache;
}

FaviconCache::FaviconCache(TimerSource& timers, QObject* parent) : QObject(parent), m_timers(timers) {}

FaviconCache::FaviconCache() : FaviconCache(TimerSource::system()) {}

FaviconCache::~FaviconCache()
{
    // Fetches still running are abandoned: they are aborted from the event loop, record nothing and
    // wake their lookups.
    m_lifetime.cancel();
}

std::optional<QImage> FaviconCache::cachedImage(const QUrl& url) const
{
    const auto found = m_images.constFind(url);
    return found == m_images.constEnd() ? std::nullopt : std::optional<QImage>(*found);
}

bool FaviconCache::isMiss(const QUrl& url) const
{
    return m_misses.contains(url);
}

bool FaviconCache::mayRedirect(const QUrl& from, const QUrl& to)
{
    return GuardedTransfer::isNoLessSafe(from, to);
}

QCoro::Task<std::optional<QImage>> FaviconCache::ready(std::optional<QImage> image)
{
    co_return image;
}

QCoro::Task<std::optional<QImage>> FaviconCache::image(std::optional<QUrl> url)
{
    if (!url || !url->isValid() || !isWebScheme(*url) || m_misses.contains(*url)) {
        return ready(std::nullopt);
    }
    if (auto found = cachedImage(*url)) {
        return ready(std::move(found));
    }
    std::shared_ptr<QPromise<void>> fetching = m_fetches.value(*url);
    if (!fetching) {
        fetching = std::make_shared<QPromise<void>>();
        fetching->start();
        m_fetches.insert(*url, fetching);
        runDetached(fetch(this, *url, fetching), lcPopover(), QStringLiteral("a favicon's fetch"));
    }
    return awaitFetch(this, *url, std::move(fetching));
}

QCoro::Task<std::optional<QImage>> FaviconCache::awaitFetch(QPointer<FaviconCache> self, QUrl url,
                                                            std::shared_ptr<QPromise<void>> fetching)
{
    const QFuture<void> finished = fetching->future();
    fetching.reset();
    auto waiting = qCoro(finished).waitForFinished();
    co_await waiting;
    if (!self) {
        co_return std::nullopt;
    }
    co_return self->cachedImage(url);
}

QCoro::Task<void> FaviconCache::fetch(QPointer<FaviconCache> self, QUrl url, std::shared_ptr<QPromise<void>> done)
{
    // However the fetch ends, the lookups waiting for it resume.
    struct Finish
    {
        std::shared_ptr<QPromise<void>> promise;
        ~Finish() { promise->finish(); }
    } finish{std::move(done)};

    const CancelToken lifetime = self->m_lifetime.token();
    // Credentials written into an address are never sent: a favicon needs no sign-in.
    QNetworkRequest request(url.adjusted(QUrl::RemoveUserInfo));
    request.setHeader(QNetworkRequest::UserAgentHeader, ClientIdentity::userAgent());
    GuardedTransfer::Options options;
    // A time-out is the site's failure and is remembered like any other.
    options.totalTimeout = timeout;
    options.maximumBody = maximumBodyBytes;
    options.maximumRedirects = maximumRedirects;
    // Each hop is judged against the address it leaves.
    options.redirect = [](const QUrl& from, const QUrl& to) -> std::optional<QUrl> {
        if (!mayRedirect(from, to)) {
            return std::nullopt;
        }
        return to.adjusted(QUrl::RemoveUserInfo);
    };

    std::optional<QImage> image;
    bool abandoned = false;
    try {
        auto transfer = GuardedTransfer::run(std::move(request), std::move(options), self->m_timers, lifetime);
        const GuardedTransfer::Answer answer = co_await transfer;
        if (answer.status >= 200 && answer.status < 300) {
            image = decode(answer.body);
        }
    } catch (const Cancelled&) {
        abandoned = true;
    } catch (const std::exception&) {
        // The site's failure: a miss.
    }
    if (abandoned || !self || lifetime.isCancelled()) {
        // Abandoned by the cache: not the site's failure, so nothing is remembered.
        co_return;
    }

    self->m_fetches.remove(url);
    if (image) {
        self->m_images.insert(url, *image);
    } else {
        self->m_misses.insert(url);
    }
    Q_EMIT self->fetchFinished(url);
}

std::optional<QImage> FaviconCache::decode(const QByteArray& body)
{
    const QByteArray format = rasterFormat(body);
    if (format.isEmpty()) {
        return std::nullopt;
    }
    QBuffer buffer;
    buffer.setData(body);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);

    // Sizes come from the headers, before any pixel is decoded.
    int frame = -1;
    if (format == "ico") {
        int bestDistance = 0;
        int bestSide = 0;
        const int frames = reader.imageCount();
        for (int i = 0; i < frames; ++i) {
            if (!reader.jumpToImage(i)) {
                continue;
            }
            const QSize size = reader.size();
            if (!fits(size)) {
                continue;
            }
            const int side = std::max(size.width(), size.height());
            const int distance = std::abs(side - storedSide);
            // The nearest to the stored size; of two as near, the larger keeps more detail.
            if (frame < 0 || distance < bestDistance || (distance == bestDistance && side > bestSide)) {
                frame = i;
                bestDistance = distance;
                bestSide = side;
            }
        }
        if (frame < 0 || !reader.jumpToImage(frame)) {
            return std::nullopt;
        }
    } else if (!fits(reader.size())) {
        return std::nullopt;
    }

    QImage image;
    {
        const AllocationLimit limit(16);
        image = reader.read();
    }
    if (image.isNull() || !fits(image.size())) {
        return std::nullopt;
    }
    if (image.width() > storedSide || image.height() > storedSide) {
        image = image.scaled(storedSide, storedSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

} // namespace pelorin
