/*
 * Shows a favicon that arrives asynchronously. A new address on a visible view, or a show event,
 * starts a look-up that carries the current generation number. A detached coroutine awaits the
 * cache and hands the answer back only if the widget still exists, and the answer is stored only
 * if the generation still matches. Storing it toggles the placeholder, repaints and emits the
 * signal. A hidden view just records its address and leaves the look-up to the show event.
 */
#include "popover/FaviconImage.h"

#include "platform/DetachedTask.h"
#include "popover/FaviconCache.h"
#include "popover/LogCategories.h"

#include <QCoroTask>
#include <QPainter>

namespace pelorin {
namespace {

// Everything is taken by value so that it lives in the coroutine's own frame; a reference could
// dangle once the caller has returned and the look-up is still pending.
QCoro::Task<void> deliver(QPointer<FaviconImage> view, QPointer<FaviconCache> cache, std::optional<QUrl> url,
                          std::function<void(FaviconImage&, std::optional<QImage>)> store)
{
    if (!cache) {
        co_return;
    }
    auto lookup = cache->image(std::move(url));
    std::optional<QImage> image = co_await lookup;
    // The widget may have been destroyed during the wait, which clears the QPointer, so it is
    // tested after resuming and not before.
    if (view) {
        store(*view, std::move(image));
    }
}

} // namespace

FaviconImage::FaviconImage(QWidget* parent, FaviconCache* cache)
    : QWidget(parent), m_cache(cache ? cache : &FaviconCache::shared())
{}

void FaviconImage::setUrl(const std::optional<QUrl>& url)
{
    // m_url starts out empty, so without m_loadedOnce a first call with no address would count as
    // unchanged and skip the look-up on a visible view.
    if (url == m_url && m_loadedOnce) {
        return;
    }
    m_url = url;
    // Must move on before load(), which passes the number to the look-up.
    ++m_generation;
    m_image.reset();
    if (m_placeholder) {
        m_placeholder->show();
    }
    update();
    if (isVisible()) {
        load();
    }
}

void FaviconImage::setPlaceholder(QWidget* placeholder)
{
    if (m_placeholder) {
        m_placeholder->deleteLater();
    }
    m_placeholder = placeholder;
    if (placeholder) {
        placeholder->setParent(this);
        placeholder->setGeometry(rect());
        placeholder->setVisible(!m_image);
    }
}

QRectF FaviconImage::imageRect(const QSizeF& imageSize, const QRectF& frame)
{
    // A 32x16 image in a 22x22 frame has 16x16 left inside the padding, is fitted to 16x8 and
    // lands at (3, 7).
    const QRectF inner = frame.adjusted(padding, padding, -padding, -padding);
    if (imageSize.isEmpty() || inner.isEmpty()) {
        return {};
    }
    const QSizeF fitted = imageSize.scaled(inner.size(), Qt::KeepAspectRatio);
    return QRectF(inner.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

void FaviconImage::load()
{
    m_loadedOnce = true;
    lookUp(this, m_cache, m_url, m_generation);
}

void FaviconImage::lookUp(QPointer<FaviconImage> self, FaviconCache* cache, std::optional<QUrl> url, quint64 generation)
{
    auto store = [generation](FaviconImage& view, std::optional<QImage> image) {
        // An answer for an address the view no longer shows is dropped.
        if (view.m_generation == generation) {
            view.setImage(std::move(image));
        }
    };
    runDetached(deliver(self, cache, std::move(url), std::move(store)), lcPopover(),
                QStringLiteral("a favicon's look-up"));
}

void FaviconImage::setImage(std::optional<QImage> image)
{
    m_image = std::move(image);
    if (m_placeholder) {
        m_placeholder->setVisible(!m_image);
    }
    update();
    Q_EMIT imageChanged();
}

void FaviconImage::paintEvent(QPaintEvent*)
{
    if (!m_image) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(imageRect(QSizeF(m_image->size()), QRectF(rect())), *m_image);
}

void FaviconImage::resizeEvent(QResizeEvent* event)
{
    if (m_placeholder) {
        m_placeholder->setGeometry(rect());
    }
    QWidget::resizeEvent(event);
}

// Only a held image stops the look-up here, so one that ended with nothing is tried again at the
// next show.
void FaviconImage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Put on screen: look the address up (a cached favicon answers at once).
    if (!m_image) {
        load();
    }
}

} // namespace pelorin
