#include "settings/SettingsSymbol.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

// A static library drops an unreferenced resource object: load it before the first lookup.
static void initSettingsResources()
{
    Q_INIT_RESOURCE(pelorin);
}

namespace pelorin::SettingsSymbols {

QString fileName(SettingsSymbol symbol)
{
    switch (symbol) {
    case SettingsSymbol::gear:
        return QStringLiteral("gear");
    case SettingsSymbol::bellBadge:
        return QStringLiteral("bell-badge");
    case SettingsSymbol::stack:
        return QStringLiteral("stack");
    case SettingsSymbol::personCircle:
        return QStringLiteral("person-circle");
    case SettingsSymbol::personQuestion:
        return QStringLiteral("person-question");
    case SettingsSymbol::personKey:
        return QStringLiteral("person-key");
    case SettingsSymbol::warning:
        return QStringLiteral("warning");
    case SettingsSymbol::checkCircle:
        return QStringLiteral("check-circle");
    case SettingsSymbol::checkCircleFill:
        return QStringLiteral("check-circle-fill");
    case SettingsSymbol::pin:
        return QStringLiteral("pin");
    case SettingsSymbol::pinFill:
        return QStringLiteral("pin-fill");
    case SettingsSymbol::arrowUp:
        return QStringLiteral("arrow-up");
    case SettingsSymbol::arrowDown:
        return QStringLiteral("arrow-down");
    case SettingsSymbol::target:
        return QStringLiteral("target");
    case SettingsSymbol::bell:
        return QStringLiteral("bell");
    case SettingsSymbol::bellSlash:
        return QStringLiteral("bell-slash");
    }
    return {};
}

QString resourcePath(SettingsSymbol symbol)
{
    return QStringLiteral(":/symbols/") + fileName(symbol) + QStringLiteral(".svg");
}

QPixmap tinted(SettingsSymbol symbol, int side, double devicePixelRatio, const QColor& colour)
{
    static const bool loaded = (initSettingsResources(), true);
    Q_UNUSED(loaded);
    static QCache<QString, QPixmap> cache(200);
    const int pixels = std::max(1, static_cast<int>(std::lround(side * devicePixelRatio)));
    const QString key = fileName(symbol) + QLatin1Char('/') + QString::number(pixels) + QLatin1Char('/') +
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
        QSvgRenderer renderer(resourcePath(symbol));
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

QIcon icon(SettingsSymbol symbol, int side, const QColor& colour, double devicePixelRatio)
{
    QIcon icon;
    icon.addPixmap(tinted(symbol, side, devicePixelRatio, colour), QIcon::Normal);
    QColor faded = colour;
    faded.setAlphaF(colour.alphaF() * 0.4f);
    icon.addPixmap(tinted(symbol, side, devicePixelRatio, faded), QIcon::Disabled);
    return icon;
}

} // namespace pelorin::SettingsSymbols
