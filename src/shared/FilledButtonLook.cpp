#include "shared/FilledButtonLook.h"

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
