/*
 * Draws one SVG mark in any colour, as a widget, into a caller's painter or as an image. All three
 * ways end in the static paint(), which fits the artwork into the bounds, tints it on a separate
 * layer and draws that layer. The shared renderer registers the resources before it loads the
 * file, so the static methods work without a widget.
 */
#include "app/PelorinBrandMark.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QSvgRenderer>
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

// Returning nullptr lets Qt go on to its other factories for every other class. The text must
// equal the class name with its namespace, so a rename has to be repeated here.
QAccessibleInterface* brandMarkAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("pelorin::PelorinBrandMark") && object && object->isWidgetType()) {
        return new HiddenAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

QSvgRenderer& renderer()
{
    // Must come before the static below, which loads the file from the resources when it is
    // constructed.
    PelorinBrandMark::ensureResources();
    static QSvgRenderer svg(markPath);
    return svg;
}

} // namespace

void PelorinBrandMark::ensureResources()
{
    // Called from the constructor and from renderer(); the flag keeps the accessibility factory
    // from being installed twice.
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
    // A renderer without a usable view box gives 1, which avoids a division by zero here and in
    // paint().
    return size.height() > 0 ? size.width() / size.height() : 1;
}

void PelorinBrandMark::paint(QPainter& painter, const QRectF& bounds, const QColor& color)
{
    if (bounds.isEmpty()) {
        return;
    }
    const double ratio = aspectRatio();
    // Fits by width first, then by height if that is too tall. With a ratio of 2, bounds of 40 by
    // 10 give 40 by 20, then 20 by 10, centred with 10 free on each side.
    QSizeF fitted(bounds.width(), bounds.width() / ratio);
    if (fitted.height() > bounds.height()) {
        fitted = QSizeF(bounds.height() * ratio, bounds.height());
    }
    const QRectF target(bounds.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);

    // The artwork is drawn black; its coverage then takes the wanted colour.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform transform = painter.worldTransform();
    const double scale = std::max(std::abs(transform.m11()), std::abs(transform.m22())) * dpr;
    // Sized in device pixels so the mark stays sharp: a width of 23 at a scale of 2 gets 46
    // pixels. At least one pixel is kept, as a null image cannot be painted on.
    QImage layer((fitted * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        renderer().render(&layerPainter, QRectF(QPointF(0, 0), QSizeF(layer.size())));
        // SourceIn keeps the fill only where the artwork has coverage, so smooth edges survive the
        // tinting.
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

void PelorinBrandMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Without a set colour the palette is asked at each paint, so the mark follows palette
    // changes.
    paint(painter, QRectF(rect()), m_color.value_or(palette().color(QPalette::WindowText)));
}

} // namespace pelorin
