#pragma once

#include "ScreenshotPalette.h"

#include <QAbstractButton>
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
#include <string_view>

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

// Shows `button`, labelled with solidLabel(), in each state whose label must read: at rest, hovered
// and pressed; `look` reads it in each, given the state's name. The button's own label comes back after.
template <typename Look> void inEachButtonState(QAbstractButton& button, Look look)
{
    const QString title = button.text();
    button.setText(solidLabel());
    button.resize(button.sizeHint());
    for (const char* state : {"normal", "hovered", "pressed"}) {
        button.setAttribute(Qt::WA_UnderMouse, state == std::string_view("hovered"));
        button.setDown(state == std::string_view("pressed"));
        look(state);
    }
    button.setDown(false);
    button.setAttribute(Qt::WA_UnderMouse, false);
    button.setText(title);
}

// Points down the left of a button's face, inside the bevel a style paints around it.
inline QList<QPoint> faceInsideBevel(const QWidget& button)
{
    QList<QPoint> face;
    for (int y = 4; y < button.height() - 4; ++y) {
        face.append(QPoint(6, y));
    }
    return face;
}

// The palettes a filled button is checked against: the light and dark palettes the screenshots use,
// the platform style's own, and a few accents (a pale blue a light theme may pick, a yellow, a violet).
struct AccentPalette
{
    QString name;
    QPalette palette;
};

inline QList<AccentPalette> accentPalettes(const QPalette& platform)
{
    return {
        {QStringLiteral("light"), screenshots::palette(false)},
        {QStringLiteral("dark"), screenshots::palette(true)},
        {QStringLiteral("platform"), platform},
        {QStringLiteral("light #5fabda"), screenshots::palette(false, QColor(0x5f, 0xab, 0xda))},
        {QStringLiteral("dark #5fabda"), screenshots::palette(true, QColor(0x5f, 0xab, 0xda))},
        {QStringLiteral("light #f5c400"), screenshots::palette(false, QColor(0xf5, 0xc4, 0x00))},
        {QStringLiteral("dark #7c4dff"), screenshots::palette(true, QColor(0x7c, 0x4d, 0xff))},
    };
}

} // namespace pelorin::test
