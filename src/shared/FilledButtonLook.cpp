#include "shared/FilledButtonLook.h"

#include <QImage>
#include <algorithm>
#include <cmath>

namespace pelorin {

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor scaled(const QColor& colour, double factor)
{
    return QColor(static_cast<int>(std::lround(colour.red() * factor)),
                  static_cast<int>(std::lround(colour.green() * factor)),
                  static_cast<int>(std::lround(colour.blue() * factor)));
}

// Steps of darkening for hover and press, as fractions of the readable face's channels.
constexpr double hoveredFactor = 0.9;
constexpr double pressedFactor = 0.8;

// A shade of `colour` `amount` (0 to 1) of the way to black or to white. Scaling the channels, or
// closing the same fraction of each one's distance to white, keeps the hue.
QColor toward(const QColor& colour, bool darker, double amount)
{
    if (darker) {
        return scaled(colour, 1.0 - amount);
    }
    const auto lifted = [amount](int channel) {
        return static_cast<int>(std::lround(channel + (255 - channel) * amount));
    };
    return QColor(lifted(colour.red()), lifted(colour.green()), lifted(colour.blue()));
}

// A face blended from washes is painted up to a unit off the blend worked out here, so a label aims a
// little above the minimum.
constexpr double labelMargin = 0.05;

bool readsOnAll(const QColor& label, const QList<QColor>& faces)
{
    return std::all_of(faces.begin(), faces.end(), [&label](const QColor& face) {
        return FilledButtonLook::contrast(label, face) >= FilledButtonLook::minimumContrast + labelMargin;
    });
}

} // namespace

double FilledButtonLook::luminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double FilledButtonLook::contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor FilledButtonLook::over(const QColor& colour, const QColor& under)
{
    const QColor top = colour.toRgb();
    const QColor bottom = under.toRgb();
    // A painter blends with an alpha of eight bits.
    const double a = top.alpha() / 255.0;
    const auto mixed = [a](double t, double b) { return static_cast<int>(std::lround((t * a + b * (1 - a)) * 255)); };
    return QColor(mixed(top.redF(), bottom.redF()), mixed(top.greenF(), bottom.greenF()),
                  mixed(top.blueF(), bottom.blueF()));
}

QColor FilledButtonLook::readableLabel(const QColor& label, const QList<QColor>& faces, State state)
{
    if (faces.isEmpty()) {
        return label;
    }
    QList<QColor> opaqueFaces;
    for (const QColor& face : faces) {
        QColor opaque = face.toRgb();
        opaque.setAlpha(255);
        opaqueFaces.append(opaque);
    }
    const QColor start = over(label, opaqueFaces.first());
    const auto [darkest, lightest] =
        std::minmax_element(opaqueFaces.begin(), opaqueFaces.end(),
                            [](const QColor& a, const QColor& b) { return luminance(a) < luminance(b); });
    // Stay on the label's side of the faces where that side's end reads; cross over only where it cannot.
    bool darker = luminance(start) < (luminance(*darkest) + luminance(*lightest)) / 2;
    const bool blackReads = readsOnAll(Qt::black, {*darkest});
    const bool whiteReads = readsOnAll(Qt::white, {*lightest});
    if (darker && !blackReads && whiteReads) {
        darker = false;
    } else if (!darker && !whiteReads && blackReads) {
        darker = true;
    }
    QColor readable = start;
    for (int step = 1; step <= 100 && !readsOnAll(readable, opaqueFaces); ++step) {
        readable = toward(start, darker, step / 100.0);
    }
    switch (state) {
    case State::hovered:
        return toward(readable, darker, 1.0 - hoveredFactor);
    case State::pressed:
        return toward(readable, darker, 1.0 - pressedFactor);
    case State::normal:
        break;
    }
    return readable;
}

QList<QColor> FilledButtonLook::facesOf(const QImage& control)
{
    // Three pixels in from each edge: clear of the frame, its highlight and a default button's ring.
    constexpr int frame = 3;
    QList<QColor> faces;
    const int x = control.width() / 2;
    for (int y = frame; y < control.height() - frame; ++y) {
        const QColor face = control.pixelColor(x, y);
        if (!faces.contains(face)) {
            faces.append(face);
        }
    }
    return faces;
}

FilledButtonLook FilledButtonLook::of(const QColor& fill, State state)
{
    const QColor text(Qt::white);
    const QColor opaque = fill.toRgb();
    // The lightest shade of the fill that the label reads on: scaling all three channels keeps the hue.
    QColor face = scaled(opaque, 1.0);
    for (int step = 100; step >= 0 && contrast(face, text) < minimumContrast; --step) {
        face = scaled(opaque, step / 100.0);
    }
    switch (state) {
    case State::hovered:
        face = scaled(face, hoveredFactor);
        break;
    case State::pressed:
        face = scaled(face, pressedFactor);
        break;
    case State::normal:
        break;
    }
    return FilledButtonLook{face, text};
}

} // namespace pelorin
