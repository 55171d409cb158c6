#include "statusitem/MinuteBarsImage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace pelorin::MinuteBarsImage {

namespace {

// What the tallest bar stands for: the largest minute, and at least 1 so quiet minutes stay low.
double barScale(const QList<std::optional<double>>& columns)
{
    double scale = 1;
    for (const auto& value : columns) {
        if (value) {
            scale = std::max(scale, *value);
        }
    }
    return scale;
}

} // namespace

Geometry geometry(const QList<std::optional<double>>& columns, bool liveDot)
{
    const double inset = liveDot ? liveDotInset : 0;
    Geometry result;
    result.size = QSizeF(std::max(1.0, barPitch * double(columns.size()) + inset - 1), height);
    if (liveDot) {
        result.liveDot = QRectF(0, 5, 4, 4);
    }

    const double scale = barScale(columns);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (!columns.at(i)) {
            continue;
        }
        const double v = *columns.at(i);
        const double h = v <= 0 ? 1 : std::max(2.0, std::round(maximumBarHeight * v / scale));
        const double opacity = i == columns.size() - 1 ? 0.5 : 1.0;
        result.bars.append(Bar{QRectF(inset + barPitch * double(i), 1, barWidth, h), opacity});
    }
    return result;
}

PixelLayout pixelLayout(const QList<std::optional<double>>& columns, bool liveDot, const QRect& area, int gap)
{
    PixelLayout result;
    const int count = std::max<int>(1, int(columns.size()));
    const int areaHeight = area.height();
    // The live dot is about an eighth of the square, two pixels at least; the columns get the
    // widest whole width that leaves room for a dot a little smaller than that.
    const int preferredDot = std::max(2, int(std::lround(areaHeight / 7.0)));
    const int smallestDot = std::max(2, preferredDot - 1);
    int width = (area.width() - (liveDot ? gap + smallestDot : 0)) / count;
    if (liveDot && width < 1) {
        liveDot = false; // no room: the minutes matter more than the dot
        width = area.width() / count;
    }
    width = std::max(1, width);
    const int dot = liveDot ? std::min(preferredDot, area.width() - gap - width * count) : 0;
    const int used = width * count + (liveDot ? dot + gap : 0);
    const int left = area.left() + std::max(0, (area.width() - used) / 2);
    const int columnsLeft = left + (liveDot ? dot + gap : 0);
    if (liveDot) {
        result.liveDot = QRect(left, area.top() + (areaHeight - dot) / 2, dot, dot);
    }

    const double scale = barScale(columns);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (!columns.at(i)) {
            continue;
        }
        const double v = *columns.at(i);
        const int h =
            v <= 0 ? 1 : std::clamp(int(std::lround(areaHeight * v / scale)), std::min(2, areaHeight), areaHeight);
        const double opacity = i == columns.size() - 1 ? 0.5 : 1.0;
        result.bars.append(Bar{QRectF(columnsLeft + width * int(i), area.bottom() + 1 - h, width, h), opacity});
    }
    return result;
}

QImage make(const QList<std::optional<double>>& columns, bool liveDot, const QColor& color, double scale)
{
    const Geometry shape = geometry(columns, liveDot);
    const QSize pixels(int(std::ceil(shape.size.width() * scale)), int(std::ceil(shape.size.height() * scale)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Points with the origin at the bottom left become pixels with the origin at the top left.
    painter.translate(0, pixels.height());
    painter.scale(scale, -scale);
    painter.setBrush(color);
    if (shape.liveDot) {
        painter.drawEllipse(*shape.liveDot);
    }
    for (const Bar& bar : shape.bars) {
        painter.setOpacity(bar.opacity);
        painter.drawRect(bar.rect);
    }
    return image;
}

QColor attentionColor(bool dark)
{
    return dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00);
}

namespace {

QImage drawAttentionMark(bool dark)
{
    constexpr int pixelsPerPoint = 4;
    QImage image(6 * pixelsPerPoint, 6 * pixelsPerPoint, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(attentionColor(dark));
    painter.drawEllipse(QRectF(image.rect()));
    painter.end();
    image.setDevicePixelRatio(pixelsPerPoint);
    return image;
}

} // namespace

const QImage& attentionMark(bool dark)
{
    static const QImage light = drawAttentionMark(false);
    static const QImage darkMark = drawAttentionMark(true);
    return dark ? darkMark : light;
}

} // namespace pelorin::MinuteBarsImage
