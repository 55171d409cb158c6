#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace pelorin::test {

// Contrast of a button's label against its face, read from the pixels the button paints.

// Relative luminance and contrast ratio as WCAG 2 defines them.
inline double wcagLuminance(const QColor& colour)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

inline double wcagContrast(const QColor& a, const QColor& b)
{
    const double la = wcagLuminance(a);
    const double lb = wcagLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Whether `shade` is `colour` made lighter or darker: the same hue, within a rounding's few degrees.
inline bool sameHue(const QColor& shade, const QColor& colour)
{
    const int a = shade.toHsv().hsvHue();
    const int b = colour.toHsv().hsvHue();
    const int apart = std::abs(a - b);
    return a >= 0 && b >= 0 && std::min(apart, 360 - apart) <= 3;
}

// A short label of solid blocks: its middle is painted in the text colour itself, with no anti-aliased
// edge, and the face shows on either side of it.
inline QString solidLabel()
{
    return QString(3, QChar(0x2588));
}

struct SampledFace
{
    QColor face; // the face pixel that reads worst against the label
    QColor text;
    double contrast = 0;
};

// Renders `root` over `background` and reads `button`, `root` itself or one of its descendants, where
// it lies: the lowest contrast between its label and the face at any of `facePoints` (in the
// button's coordinates). The label is the colour at the button's centre, for a button labelled with
// solidLabel(); or, for a label of its own, the colour in `labelArea` that stands out most from the
// face: a pixel the glyphs cover whole.
inline SampledFace sampleButtonIn(QWidget& root, QWidget& button, const QColor& background,
                                  const QList<QPoint>& facePoints, const QRect& labelArea = QRect())
{
    QImage image(root.size(), QImage::Format_ARGB32);
    image.fill(background);
    root.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QPoint origin = button.mapTo(&root, QPoint(0, 0));
    SampledFace sampled;
    if (labelArea.isEmpty()) {
        sampled.text = image.pixelColor(origin + QPoint(button.width() / 2, button.height() / 2));
    } else {
        const QColor face = image.pixelColor(origin + facePoints.value(0));
        double most = 0;
        for (int y = labelArea.top(); y <= labelArea.bottom(); ++y) {
            for (int x = labelArea.left(); x <= labelArea.right(); ++x) {
                const QColor pixel = image.pixelColor(origin + QPoint(x, y));
                if (const double c = wcagContrast(pixel, face); c > most) {
                    most = c;
                    sampled.text = pixel;
                }
            }
        }
    }
    sampled.contrast = 1000;
    for (const QPoint& point : facePoints) {
        const QColor face = image.pixelColor(origin + point);
        if (const double c = wcagContrast(face, sampled.text); c < sampled.contrast) {
            sampled.contrast = c;
            sampled.face = face;
        }
    }
    return sampled;
}

// Renders `button` (labelled with solidLabel()) over `background` and reads it as sampleButtonIn does.
inline SampledFace sampleFilledButton(QWidget& button, const QColor& background, const QList<QPoint>& facePoints)
{
    return sampleButtonIn(button, button, background, facePoints);
}

// The palettes a filled button is checked against: the light and dark palettes the screenshots use,
// the platform style's own, and a few accents (a pale blue a light theme may pick, a yellow, a violet).
struct AccentPalette
{
    QString name;
    QPalette palette;
};

inline QPalette plainPalette(bool dark, const QColor& accent)
{
    QPalette palette;
    const QColor window = dark ? QColor(0x26, 0x27, 0x2b) : QColor(0xee, 0xee, 0xf0);
    const QColor text = dark ? QColor(Qt::white) : QColor(Qt::black);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Base, dark ? QColor(0x33, 0x34, 0x39) : QColor(Qt::white));
    palette.setColor(QPalette::Button, dark ? QColor(0x3a, 0x3b, 0x40) : QColor(0xf6, 0xf6, 0xf6));
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

inline QList<AccentPalette> accentPalettes(const QPalette& platform)
{
    return {
        {QStringLiteral("light"), plainPalette(false, QColor(0x1f, 0x6f, 0xe5))},
        {QStringLiteral("dark"), plainPalette(true, QColor(0x3d, 0x8b, 0xff))},
        {QStringLiteral("platform"), platform},
        {QStringLiteral("light #5fabda"), plainPalette(false, QColor(0x5f, 0xab, 0xda))},
        {QStringLiteral("dark #5fabda"), plainPalette(true, QColor(0x5f, 0xab, 0xda))},
        {QStringLiteral("light #f5c400"), plainPalette(false, QColor(0xf5, 0xc4, 0x00))},
        {QStringLiteral("dark #7c4dff"), plainPalette(true, QColor(0x7c, 0x4d, 0xff))},
    };
}

} // namespace pelorin::test
