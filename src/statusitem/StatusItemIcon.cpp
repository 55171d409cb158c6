#include "statusitem/StatusItemIcon.h"

#include "shared/PelorinBrandMark.h"
#include "statusitem/MinuteBarsImage.h"

#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <functional>

namespace pelorin::StatusItemIcon {

namespace {

// The outlined glyph: white keeps 14:1 against a dark panel such as #2b2b2b, the near-black outline
// 15:1 against a light one such as #f0f0f0.
const QColor outlinedGlyph(0xFF, 0xFF, 0xFF);
const QColor outline(0x1A, 0x1A, 0x1A);

// The largest whole-pixel rectangle of `shape`'s proportions centred in `area`: artwork placed on
// whole pixels keeps its horizontal and vertical strokes crisp.
QRect fitted(const QSizeF& shape, const QRect& area)
{
    const QSizeF scaled = shape.scaled(QSizeF(area.size()), Qt::KeepAspectRatio);
    const QSize size(std::max(1, int(std::lround(scaled.width()))), std::max(1, int(std::lround(scaled.height()))));
    return QRect(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2,
                 size.width(), size.height());
}

// The largest coverage within `radius` pixels of each pixel: the shape grown by that much.
QImage grown(const QImage& layer, int radius)
{
    const int w = layer.width();
    const int h = layer.height();
    QImage result(layer.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int coverage = 0;
            for (int yy = std::max(0, y - radius); yy <= std::min(h - 1, y + radius) && coverage < 255; ++yy) {
                const auto* source = reinterpret_cast<const QRgb*>(layer.constScanLine(yy));
                for (int xx = std::max(0, x - radius); xx <= std::min(w - 1, x + radius); ++xx) {
                    coverage = std::max(coverage, qAlpha(source[xx]));
                }
            }
            line[x] = qRgba(0, 0, 0, coverage);
        }
    }
    return result;
}

// Artwork drawn by `draw` into the rectangle it is given, fitted into `area` in one colour.
void drawArtwork(QPainter& painter, const std::function<void(QPainter&, const QRectF&)>& draw, const QSizeF& shape,
                 const QRect& area, const QColor& color)
{
    constexpr int oversample = 4;
    const QRect target = fitted(shape, area);
    QImage large(target.size() * oversample, QImage::Format_ARGB32_Premultiplied);
    large.fill(Qt::transparent);
    {
        QPainter largePainter(&large);
        largePainter.setRenderHint(QPainter::Antialiasing);
        draw(largePainter, QRectF(large.rect()));
    }
    QImage layer = large.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    {
        QPainter layerPainter(&layer);
        layerPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        layerPainter.fillRect(layer.rect(), color);
    }
    painter.drawImage(target.topLeft(), layer);
}

void drawWarning(QPainter& painter, const QRect& area, const QColor& color)
{
    PelorinBrandMark::ensureResources();
    static QSvgRenderer svg(QStringLiteral(":/symbols/status-warning.svg"));
    drawArtwork(
        painter, [](QPainter& p, const QRectF& bounds) { svg.render(&p, bounds); }, svg.viewBoxF().size(), area, color);
}

void drawBrand(QPainter& painter, const QRect& area, const QColor& color)
{
    // Whole pixels: the mark's strokes, beacon and horizon stay crisp and apart at 16 pixels.
    painter.drawImage(area.topLeft(), PelorinBrandMark::pixelImage(area.size(), color));
}

// The minute in progress: half opaque over a panel whose colour is known; over an unknown one an
// opaque shade between the glyph and its outline, which still keeps 6:1 against a dark panel.
QColor partialColour(const Ink& ink)
{
    if (!ink.outline) {
        QColor colour = ink.glyph;
        colour.setAlphaF(colour.alphaF() * 0.5f);
        return colour;
    }
    const double mix = 0.35;
    const auto channel = [mix](double from, double to) { return from + (to - from) * mix; };
    return QColor::fromRgbF(float(channel(ink.glyph.redF(), ink.outline->redF())),
                            float(channel(ink.glyph.greenF(), ink.outline->greenF())),
                            float(channel(ink.glyph.blueF(), ink.outline->blueF())));
}

// A disc on whole pixels, in `box`'s square: a pixel is in when its centre lies inside the circle
// by a little, so even a four-pixel dot leaves its corners empty.
void fillDisc(QPainter& painter, const QRect& box, const QColor& colour)
{
    const double r = box.width() / 2.0;
    for (int y = 0; y < box.height(); ++y) {
        for (int x = 0; x < box.width(); ++x) {
            const double dx = x + 0.5 - r;
            const double dy = y + 0.5 - r;
            if (dx * dx + dy * dy <= r * r - 0.3) {
                painter.fillRect(QRect(box.left() + x, box.top() + y, 1, 1), colour);
            }
        }
    }
}

void drawBars(QPainter& painter, const StatusItemContent::Glyph::MinuteBars& bars, bool liveDot, const QRect& area,
              int border, const Ink& ink)
{
    const MinuteBarsImage::PixelLayout layout = MinuteBarsImage::pixelLayout(bars.columns, liveDot, area, border);
    // Whole pixels: no edge is blurred into the panel's colour.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (layout.liveDot) {
        fillDisc(painter, *layout.liveDot, ink.glyph);
    }
    for (const MinuteBarsImage::Bar& bar : layout.bars) {
        painter.fillRect(bar.rect.toRect(), bar.opacity < 1 ? partialColour(ink) : ink.glyph);
    }
}

// Crisper edges for artwork drawn smaller than it was made for: coverage under a quarter goes,
// over three quarters becomes whole, so thin strokes keep solid pixels, all in exactly `colour`.
void sharpen(QImage& layer, const QColor& colour)
{
    for (int y = 0; y < layer.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            const int alpha = std::clamp((qAlpha(line[x]) - 64) * 2, 0, 255);
            line[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), alpha));
        }
    }
}

// The outline: the glyph's coverage grown by `width` pixels in every direction, whole wherever
// the glyph covers a quarter of a pixel or more, so its outer edge stays dark on a light panel.
QImage outlineOf(const QImage& glyph, int width, const QColor& colour)
{
    QImage result = grown(glyph, width);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const int coverage = std::min(255, qAlpha(line[x]) * 4);
            line[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), coverage));
        }
    }
    return result;
}

} // namespace

Ink inkFor(const std::optional<QColor>& panelText)
{
    if (panelText) {
        return Ink{*panelText, std::nullopt, panelText->lightnessF() > 0.5};
    }
    return Ink{outlinedGlyph, outline, true};
}

const QList<int>& sizes()
{
    static const QList<int> values = {16, 22, 24, 32, 48};
    return values;
}

int margin(int size)
{
    return std::max(1, int(std::lround(size / 24.0)));
}

int outlineWidth(const StatusItemContent::Glyph& glyph, int size)
{
    // The bars keep one pixel at every size: a wider outline would leave room for fewer minutes.
    return glyph.is<StatusItemContent::Glyph::MinuteBars>() ? 1 : std::max(1, size / 24);
}

int attentionDiameter(int size)
{
    return std::max(2, size / 4);
}

int attentionColumns(int size)
{
    return attentionDiameter(size) + 1;
}

QImage image(const StatusItemContent& content, const Ink& ink, int size)
{
    const int border = ink.outline ? outlineWidth(content.glyph, size) : 0;
    const int inset = margin(size) + border;
    const QRect area = QRect(0, 0, size, size).adjusted(inset, inset, -inset, -inset);

    QImage glyph(size, size, QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::transparent);
    {
        QPainter painter(&glyph);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (const auto* bars = std::get_if<StatusItemContent::Glyph::MinuteBars>(&content.glyph.value)) {
            // The bars take the square's whole width, their outline included where it has room: every
            // column is a minute's, but those the attention dot takes.
            const int dotColumns = content.needsLook ? attentionColumns(size) : 0;
            const QRect barsArea = QRect(0, 0, size - dotColumns, size).adjusted(0, margin(size), 0, -margin(size));
            drawBars(painter, *bars, content.showsLiveDot, barsArea, border, ink);
        } else if (content.glyph.is<StatusItemContent::Glyph::Warning>()) {
            drawWarning(painter, area, ink.glyph);
        } else {
            drawBrand(painter, area, ink.glyph);
        }
    }
    if (content.glyph.is<StatusItemContent::Glyph::Warning>()) {
        sharpen(glyph, ink.glyph);
    }

    QImage result = ink.outline ? outlineOf(glyph, border, *ink.outline) : QImage(glyph);
    QPainter painter(&result);
    if (ink.outline) {
        painter.drawImage(0, 0, glyph);
    }
    if (content.needsLook && content.glyph.is<StatusItemContent::Glyph::MinuteBars>()) {
        // The column between the bars and the dot stays clear, even of the outline of a last bar
        // that had no room for it (which then goes, as it does at the square's edge).
        const int gap = size - attentionColumns(size);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(QRect(gap, 0, 1, size), Qt::black);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (content.needsLook) {
        // The dot sits in the square's top-right corner, beside the bars and over the corner of
        // other glyphs: a ring of the outline (or a clear ring where there is no outline) keeps it
        // apart from them.
        const int diameter = attentionDiameter(size);
        const QRectF dot(size - diameter, 0, diameter, diameter);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        if (ink.outline) {
            painter.setBrush(*ink.outline);
            painter.drawEllipse(dot);
            painter.setBrush(MinuteBarsImage::attentionColor(ink.darkPanel));
            painter.drawEllipse(dot.adjusted(border, border, -border, -border));
        } else {
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.setBrush(Qt::black);
            painter.drawEllipse(dot.adjusted(-1, -1, 1, 1));
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.setBrush(MinuteBarsImage::attentionColor(ink.darkPanel));
            painter.drawEllipse(dot);
        }
    }
    return result;
}

QList<QImage> images(const StatusItemContent& content, const Ink& ink)
{
    QList<QImage> result;
    for (const int size : sizes()) {
        result.append(image(content, ink, size));
    }
    return result;
}

} // namespace pelorin::StatusItemIcon
