#pragma once

#include <QColor>

namespace pelorin {

// The face and label colours of a button filled with a colour (the accent): the label is white, and
// the fill is darkened, keeping its hue, just enough that the label reads at 4.5:1 against it; a
// hovered face is a step darker and a pressed one two. Every filled button of both windows takes its
// colours from here.
struct FilledButtonLook
{
    QColor face;
    QColor text;

    bool operator==(const FilledButtonLook&) const = default;

    enum class State
    {
        normal,
        hovered,
        pressed,
    };
    // Any alpha of the fill is ignored: a face is opaque.
    static FilledButtonLook of(const QColor& fill, State state = State::normal);

    static constexpr double minimumContrast = 4.5;
    // Relative luminance and contrast ratio as WCAG 2 defines them, of opaque colours.
    static double luminance(const QColor& colour);
    static double contrast(const QColor& a, const QColor& b);
};

} // namespace pelorin
