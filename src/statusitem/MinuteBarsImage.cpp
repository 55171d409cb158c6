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

int barsThatFit(int width)
{
    return std::max(0, (width + 1) / 2);
}

PixelLayout pixelLayout(const QList<std::optional<double>>& columns, bool liveDot, const QRect& area, int outline)
{
    PixelLayout result;
    const int count = std::min(int(columns.size()), barsThatFit(area.width()));
    const int tall = area.height() - 2 * outline;
    if (count <= 0 || tall <= 0) {
        return result;
    }
    const QList<std::optional<double>> shown = columns.mid(columns.size() - count);

    // The pitch: the widest that leaves room for the outline beside the outer bars, but never under
    // a bar and a column, as the minutes come first. Of it the gap takes a third, at least a column,
    // and the bar the rest, at most twice the gap. The outline is drawn around the bars' union, so a
    // one-column gap between two bars is all outline and parts them by itself.
    const int pitch = std::max(2, (area.width() - 2 * outline + 1) / count);
    const int gap = std::max(1, int(std::lround(pitch / 3.0)));
    const int widest = std::clamp(pitch - gap, 1, 2 * gap);
    const auto barsWidth = [&](int width) { return count * width + (count - 1) * gap; };

    // The dot as the drawn picture has it: four fourteenths of the height, three quarters of its
    // diameter before the bars; smaller where room is short, and none under four pixels, where it
    // could not be round. Narrower bars make room for it; fewer minutes never do.
    struct Dot
    {
        int diameter;
        int before;
    };
    const auto fittingDot = [&](int spare) -> std::optional<Dot> {
        for (int diameter = int(std::lround(tall * 4.0 / height)); diameter >= 4; --diameter) {
            const int before = int(std::lround(diameter * 0.75));
            if (diameter + before <= spare) {
                return Dot{diameter, before};
            }
        }
        return std::nullopt;
    };
    int width = widest;
    std::optional<Dot> dot;
    for (int narrower = widest; liveDot && !dot && narrower >= 1; --narrower) {
        dot = fittingDot(area.width() - barsWidth(narrower) - 2 * outline);
        if (dot) {
            width = narrower;
        }
    }

    // Centred with the outline; where the square is too narrow for its outer sides, the side after
    // the last bar goes first: that bar's fill, a shade toward the outline, still shows on a light
    // panel without it.
    const int dotWidth = dot ? dot->diameter + dot->before : 0;
    const int left = area.left() + (area.width() - (barsWidth(width) + 2 * outline + dotWidth)) / 2 + outline;
    const int top = area.top() + outline;
    if (dot) {
        result.liveDot = QRect(left, top + (tall - dot->diameter) / 2, dot->diameter, dot->diameter);
    }
    const int barsLeft = left + dotWidth;
    const double scale = barScale(shown);
    for (int i = 0; i < count; ++i) {
        if (!shown.at(i)) {
            continue;
        }
        const double v = *shown.at(i);
        const int h = v <= 0 ? 1 : std::clamp(int(std::lround(tall * v / scale)), std::min(2, tall), tall);
        const double opacity = i == count - 1 ? 0.5 : 1.0;
        result.bars.append(Bar{QRectF(barsLeft + (width + gap) * i, top + tall - h, width, h), opacity});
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
