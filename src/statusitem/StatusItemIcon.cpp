#include "statusitem/StatusItemIcon.h"

#include "app/PelorinBrandMark.h"
#include "statusitem/MinuteBarsImage.h"

#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace pelorin::StatusItemIcon {

namespace {

QRectF fitted(const QSizeF& shape, const QRectF& bounds)
{
    QSizeF size = shape.scaled(bounds.size(), Qt::KeepAspectRatio);
    return QRectF(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void drawWarning(QPainter& painter, const QRectF& bounds, const QColor& color)
{
    PelorinBrandMark::ensureResources();
    static QSvgRenderer svg(QStringLiteral(":/symbols/status-warning.svg"));
    const QRectF target = fitted(svg.viewBoxF().size(), bounds);
    QImage layer(target.size().toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        svg.render(&layerPainter, QRectF(QPointF(0, 0), QSizeF(layer.size())));
        layerPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        layerPainter.fillRect(layer.rect(), color);
    }
    painter.drawImage(target, layer);
}

} // namespace

const QList<int>& sizes()
{
    static const QList<int> values = {16, 22, 24, 32, 48};
    return values;
}

QImage image(const StatusItemContent& content, const QColor& glyphColor, bool darkBar, int size)
{
    QImage result(size, size, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const double margin = std::max(1.0, size / 16.0);
    // The attention dot takes the top-right corner; the glyph keeps clear of it.
    const double diameter = std::round(size * 0.3);
    const QRectF bounds =
        QRectF(result.rect()).adjusted(margin, content.needsLook ? diameter * 0.8 : margin, -margin, -margin);

    if (const auto* bars = std::get_if<StatusItemContent::Glyph::MinuteBars>(&content.glyph.value)) {
        const MinuteBarsImage::Geometry shape = MinuteBarsImage::geometry(bars->columns, content.showsLiveDot);
        const QRectF target = fitted(shape.size, bounds);
        const double scale = target.width() / shape.size.width();
        const QImage picture = MinuteBarsImage::make(bars->columns, content.showsLiveDot, glyphColor, scale);
        painter.drawImage(target.topLeft(), picture);
    } else if (content.glyph.is<StatusItemContent::Glyph::Warning>()) {
        drawWarning(painter, bounds, glyphColor);
    } else {
        PelorinBrandMark::paint(painter, bounds, glyphColor);
    }

    if (content.needsLook) {
        const QRectF dot(size - diameter, 0, diameter, diameter);
        painter.drawImage(dot, MinuteBarsImage::attentionMark(darkBar));
    }
    return result;
}

QList<QImage> images(const StatusItemContent& content, const QColor& glyphColor, bool darkBar)
{
    QList<QImage> result;
    for (const int size : sizes()) {
        result.append(image(content, glyphColor, darkBar, size));
    }
    return result;
}

} // namespace pelorin::StatusItemIcon
