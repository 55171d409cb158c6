#include "shared/PelorinBrandMark.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

// Outside any namespace, as the resource initialiser must be.
static void initPelorinResources()
{
    Q_INIT_RESOURCE(pelorin);
}

namespace pelorin {

namespace {

const QString markPath = QStringLiteral(":/brand/pelorin-mark.svg");

// The mark says nothing by itself: assistive tools skip it.
class HiddenAccessible final : public QAccessibleWidget
{
public:
    explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface* brandMarkAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("pelorin::PelorinBrandMark") && object && object->isWidgetType()) {
        return new HiddenAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

QSvgRenderer& renderer()
{
    PelorinBrandMark::ensureResources();
    static QSvgRenderer svg(markPath);
    return svg;
}

// The artwork in the units of its SVG's 46 by 26 view box, the same numbers as
// resources/brand/pelorin-mark.svg: the swell's three curves, and the extent of the drawn strokes.
struct Cubic
{
    QPointF p0, p1, p2, p3;
};
constexpr std::array<Cubic, 3> swell{{
    {{5, 18}, {11, 18}, {12, 8}, {19, 8}},
    {{19, 8}, {25, 8}, {26, 14}, {31, 14}},
    {{31, 14}, {35, 14}, {37, 11}, {41, 11}},
}};
constexpr double drawnLeft = 1.5;    // the horizon's round cap
constexpr double drawnRight = 44.5;  // the other cap
constexpr double drawnTop = 0.6;     // the beacon's top
constexpr double drawnBottom = 24.5; // the horizon's lower edge
constexpr double swellPeak = 8;      // the swell's highest point, under the beacon (x 19)
constexpr double swellLow = 18;      // its lowest, where it starts
constexpr double beaconX = 19;

double cubic(double a, double b, double c, double d, double t)
{
    const double u = 1 - t;
    return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

// The swell's height at `x`: each curve runs left to right, so its x grows with t.
double swellY(double x)
{
    x = std::clamp(x, swell.front().p0.x(), swell.back().p3.x());
    for (const Cubic& piece : swell) {
        if (x > piece.p3.x()) {
            continue;
        }
        double low = 0;
        double high = 1;
        for (int i = 0; i < 40; ++i) {
            const double t = (low + high) / 2;
            (cubic(piece.p0.x(), piece.p1.x(), piece.p2.x(), piece.p3.x(), t) < x ? low : high) = t;
        }
        return cubic(piece.p0.y(), piece.p1.y(), piece.p2.y(), piece.p3.y(), (low + high) / 2);
    }
    return swell.back().p3.y();
}

} // namespace

void PelorinBrandMark::ensureResources()
{
    static std::once_flag once;
    std::call_once(once, [] {
        initPelorinResources();
        QAccessible::installFactory(brandMarkAccessible);
    });
}

PelorinBrandMark::PelorinBrandMark(QWidget* parent) : QWidget(parent)
{
    ensureResources();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void PelorinBrandMark::setColor(std::optional<QColor> color)
{
    if (m_color == color) {
        return;
    }
    m_color = std::move(color);
    update();
}

QSize PelorinBrandMark::sizeHint() const
{
    return QSize(23, 13);
}

double PelorinBrandMark::aspectRatio()
{
    const QSizeF size = renderer().viewBoxF().size();
    return size.height() > 0 ? size.width() / size.height() : 1;
}

void PelorinBrandMark::paint(QPainter& painter, const QRectF& bounds, const QColor& color)
{
    if (bounds.isEmpty()) {
        return;
    }
    const double ratio = aspectRatio();
    QSizeF fitted(bounds.width(), bounds.width() / ratio);
    if (fitted.height() > bounds.height()) {
        fitted = QSizeF(bounds.height() * ratio, bounds.height());
    }
    const QRectF target(bounds.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);

    // The artwork is drawn black; its coverage then takes the wanted colour.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform transform = painter.worldTransform();
    const double scale = std::max(std::abs(transform.m11()), std::abs(transform.m22())) * dpr;
    QImage layer((fitted * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        renderer().render(&layerPainter, QRectF(QPointF(0, 0), QSizeF(layer.size())));
        layerPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        layerPainter.fillRect(layer.rect(), color);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, layer);
    painter.restore();
}

QImage PelorinBrandMark::image(const QSize& size, const QColor& color)
{
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(painter, QRectF(result.rect()), color);
    return result;
}

QImage PelorinBrandMark::pixelImage(const QSize& size, const QColor& color)
{
    QImage result(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    // The drawn part of the artwork, fitted on whole pixels and centred.
    const double ratio = (drawnRight - drawnLeft) / (drawnBottom - drawnTop);
    const int width = std::min(size.width(), int(std::lround(size.height() * ratio)));
    const int height = std::min(size.height(), int(std::lround(width / ratio)));
    // Below this the three parts cannot keep a pixel between them.
    if (width < 8 || height < 6) {
        return result;
    }
    const int left = (size.width() - width) / 2;
    const int top = (size.height() - height) / 2;
    const QRgb ink = qPremultiply(color.rgba());
    const auto fill = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < width && y < height) {
            result.setPixel(left + x, top + y, ink);
        }
    };

    const double unitsPerPixel = (drawnRight - drawnLeft) / width;
    const int stroke = std::max(1, int(std::lround(height * 3.0 / (drawnBottom - drawnTop))));
    const int beacon = std::max(2, int(std::lround(height * 5.2 / (drawnBottom - drawnTop))));

    // The horizon: the bottom rows across the whole width, its ends rounded once it is three thick.
    for (int x = 0; x < width; ++x) {
        const int trim = stroke >= 3 && (x == 0 || x == width - 1) ? 1 : 0;
        for (int y = height - stroke + trim; y < height - trim; ++y) {
            fill(x, y);
        }
    }

    // The swell: its stroke's top row at its peak one row under the beacon, its lowest one row above
    // the horizon; each column takes the curve's height there, and a step between two columns is
    // filled so the stroke stays whole.
    const double peakCentre = beacon + 1 + stroke / 2.0;
    const double lowCentre = height - stroke - 1 - stroke / 2.0;
    const int highestTop = beacon + 1;
    const int lowestTop = height - 2 * stroke - 1;
    const double capUnits = stroke * unitsPerPixel / 2;
    std::optional<std::pair<int, int>> previous;
    for (int x = 0; x < width; ++x) {
        const double unitX = drawnLeft + (x + 0.5) * unitsPerPixel;
        if (unitX < swell.front().p0.x() - capUnits || unitX > swell.back().p3.x() + capUnits) {
            continue;
        }
        const double centre =
            peakCentre + (swellY(unitX) - swellPeak) * (lowCentre - peakCentre) / (swellLow - swellPeak);
        const int rowTop = std::clamp(int(std::lround(centre - stroke / 2.0)), highestTop, lowestTop);
        int from = rowTop;
        int to = rowTop + stroke - 1;
        if (previous) {
            from = std::min(from, previous->second + 1);
            to = std::max(to, previous->first - 1);
        }
        for (int y = from; y <= to; ++y) {
            fill(x, y);
        }
        previous = std::pair(rowTop, rowTop + stroke - 1);
    }

    // The beacon: a disc on whole pixels over the swell's peak, its corners left empty.
    const int beaconLeft = int(std::lround((beaconX - drawnLeft) / unitsPerPixel - beacon / 2.0));
    const double r = beacon / 2.0;
    for (int y = 0; y < beacon; ++y) {
        for (int x = 0; x < beacon; ++x) {
            const double dx = x + 0.5 - r;
            const double dy = y + 0.5 - r;
            if (dx * dx + dy * dy <= r * r - 0.3) {
                fill(beaconLeft + x, y);
            }
        }
    }
    return result;
}

void PelorinBrandMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_color.value_or(palette().color(QPalette::WindowText)));
}

} // namespace pelorin
