#include "popover/PopoverSymbol.h"

#include <QCache>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

// A static library drops an unreferenced resource object: load it before the first lookup.
static void initResources()
{
    Q_INIT_RESOURCE(pelorin);
}

namespace pelorin::Symbols {

namespace {

QString fileName(PopoverSymbol symbol)
{
    switch (symbol) {
    case PopoverSymbol::arrowDownRight:
        return QStringLiteral("arrow-down-right");
    case PopoverSymbol::arrowUpRight:
        return QStringLiteral("arrow-up-right");
    case PopoverSymbol::checkCircle:
        return QStringLiteral("check-circle");
    case PopoverSymbol::checklist:
        return QStringLiteral("checklist");
    case PopoverSymbol::chevronLeft:
        return QStringLiteral("chevron-left");
    case PopoverSymbol::chevronRight:
        return QStringLiteral("chevron-right");
    case PopoverSymbol::gear:
        return QStringLiteral("gear");
    case PopoverSymbol::hourglass:
        return QStringLiteral("hourglass");
    case PopoverSymbol::openBoard:
        return QStringLiteral("open-board");
    case PopoverSymbol::pulse:
        return QStringLiteral("pulse");
    case PopoverSymbol::stack:
        return QStringLiteral("stack");
    case PopoverSymbol::warning:
        return QStringLiteral("warning");
    }
    return {};
}

} // namespace

QString resourcePath(PopoverSymbol symbol)
{
    return QStringLiteral(":/symbols/") + fileName(symbol) + QStringLiteral(".svg");
}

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

QPixmap tinted(PopoverSymbol symbol, double side, double devicePixelRatio, const QColor& colour)
{
    return tintedFile(fileName(symbol), side, devicePixelRatio, colour);
}

void draw(QPainter& painter, PopoverSymbol symbol, const QRectF& rect, double side, const QColor& colour)
{
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = tinted(symbol, side, ratio, colour);
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

} // namespace pelorin::Symbols
