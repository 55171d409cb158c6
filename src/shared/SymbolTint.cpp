#include "shared/SymbolTint.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

// A static library drops an unreferenced resource object: load it before the first lookup.
static void initResources()
{
    Q_INIT_RESOURCE(pelorin);
}

namespace pelorin::Symbols {

QPixmap tintedFile(const QString& fileName, double side, double devicePixelRatio, const QColor& colour)
{
    static const bool loaded = (initResources(), true);
    Q_UNUSED(loaded);
    // Rendered symbols are small; a few hundred cover every size and colour the app uses.
    static QCache<QString, QPixmap> cache(400);
    const int pixels = std::max(1, static_cast<int>(std::lround(side * devicePixelRatio)));
    const QString key = fileName + QLatin1Char('/') + QString::number(pixels) + QLatin1Char('/') +
                        QString::number(devicePixelRatio) + QLatin1Char('/') +
                        QString::number(colour.rgba64().toArgb32(), 16);
    if (QPixmap* hit = cache.object(key)) {
        return *hit;
    }
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer renderer(QStringLiteral(":/symbols/") + fileName + QStringLiteral(".svg"));
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        // Keep the symbol's coverage, replace its colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    auto* pixmap = new QPixmap(QPixmap::fromImage(std::move(image)));
    pixmap->setDevicePixelRatio(devicePixelRatio);
    QPixmap result = *pixmap;
    cache.insert(key, pixmap);
    return result;
}

} // namespace pelorin::Symbols
