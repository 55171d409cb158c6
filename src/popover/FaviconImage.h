#pragma once

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <optional>

namespace pelorin {

class FaviconCache;

// A favicon loaded through the favicon cache, drawn fitted inside its frame with 3 pixels of padding;
// the placeholder shows while there is no image. The lookup runs when the view is shown and when the
// address changes; a view that goes away stops waiting, and the fetch's result stays in the cache.
class FaviconImage : public QWidget
{
    Q_OBJECT

public:
    static constexpr double padding = 3;

    // The cache is the process's one unless a test passes its own.
    explicit FaviconImage(QWidget* parent = nullptr, FaviconCache* cache = nullptr);

    void setUrl(const std::optional<QUrl>& url);
    const std::optional<QUrl>& url() const { return m_url; }

    // Takes the placeholder over as a child that fills the view.
    void setPlaceholder(QWidget* placeholder);
    QWidget* placeholder() const { return m_placeholder; }

    const std::optional<QImage>& image() const { return m_image; }

    // Where an image of `imageSize` is drawn in a frame of `frame`: inside the padding, aspect kept, centred.
    static QRectF imageRect(const QSizeF& imageSize, const QRectF& frame);

Q_SIGNALS:
    // A lookup has ended and its result (possibly none) is shown.
    void imageChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void setImage(std::optional<QImage> image);
    static void lookUp(QPointer<FaviconImage> self, FaviconCache* cache, std::optional<QUrl> url, quint64 generation);

    QPointer<FaviconCache> m_cache;
    std::optional<QUrl> m_url;
    std::optional<QImage> m_image;
    QPointer<QWidget> m_placeholder;
    // Moves on with every address, so a late answer for an old address is dropped.
    quint64 m_generation = 0;
    bool m_loadedOnce = false;
};

} // namespace pelorin
