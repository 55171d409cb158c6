#pragma once

#include <QColor>
#include <QList>

class QImage;

namespace pelorin {

// The face and label colours of a button filled with a colour (the accent): the label is white, and
// the fill is darkened, keeping its hue, just enough that the label reads at 4.5:1 against it; a
// hovered face is a step darker and a pressed one two. Every filled button of both windows takes its
// colours from here; a button whose label has a colour of its own (the accent on a wash of it, a
// secondary grey, a warning red) takes that label's readable shade from readableLabel.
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

    // `label` as drawn on the opaque `faces` (its alpha laid over the first), darkened or lightened,
    // keeping its hue, only as far as it takes to read at 4.5:1 on every one of them: towards black
    // when it is the darker, towards white when the lighter, and across the faces only where its own
    // side cannot read. A hovered label is a step further from the faces and a pressed one two, as the
    // filled faces are.
    static QColor readableLabel(const QColor& label, const QList<QColor>& faces, State state = State::normal);
    // The colours a style painted under a button's label: `control` is the button drawn with no label
    // or icon, read down its middle inside its frame.
    static QList<QColor> facesOf(const QImage& control);
    // `colour` laid over an opaque `under`, as a painter blends it.
    static QColor over(const QColor& colour, const QColor& under);

    static constexpr double minimumContrast = 4.5;
    // Relative luminance and contrast ratio as WCAG 2 defines them, of opaque colours.
    static double luminance(const QColor& colour);
    static double contrast(const QColor& a, const QColor& b);
};

} // namespace pelorin
