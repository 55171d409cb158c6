#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QWidget>
#include <optional>

class QPainter;

namespace pelorin {

// The product's mark, drawn from the SVG compiled into the app, in one colour, kept in proportion and
// centred in whatever rectangle it is given. The widget is decoration only: it is hidden from
// accessibility, and whoever shows it labels the whole.
class PelorinBrandMark : public QWidget
{
    Q_OBJECT

public:
    explicit PelorinBrandMark(QWidget* parent = nullptr);

    // The colour to draw in; the palette's text colour when unset.
    void setColor(std::optional<QColor> color);
    std::optional<QColor> color() const { return m_color; }

    QSize sizeHint() const override;

    // Width over height of the artwork.
    static double aspectRatio();
    // Draws the mark fitted into `bounds` (in the painter's coordinates), centred, in `color`.
    static void paint(QPainter& painter, const QRectF& bounds, const QColor& color);
    // The mark fitted into an image of `size` pixels, transparent around it.
    static QImage image(const QSize& size, const QColor& color);
    // The same drawn on whole pixels, for pictures a few pixels high (the status item's): every pixel
    // is the colour or empty, strokes are whole pixels thick, and the beacon, the swell and the
    // horizon stay one pixel apart.
    static QImage pixelImage(const QSize& size, const QColor& color);

    // Makes the app's compiled-in resources (mark, symbols, icons) available; safe to call often.
    static void ensureResources();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> m_color;
};

} // namespace pelorin
