#pragma once

#include "statusitem/StatusItemContent.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <optional>

namespace pelorin {

// The status item's picture as square images, as panels ask for them: the glyph filling the
// square, the attention dot in its top-right corner (the minute bars leave its columns to it, and
// one more between). Panels tint none of these pictures, so the glyph is drawn in the panel's text
// colour where the desktop tells it, and otherwise light with a dark outline, which reads on a dark
// panel by its fill and on a light one by its outline.
namespace StatusItemIcon {

// The colours a picture is drawn in.
struct Ink
{
    QColor glyph;
    // Drawn around the glyph and the dots when the panel's colour is not known.
    std::optional<QColor> outline;
    // The panel is dark (its text light): the attention dot takes the brighter orange.
    bool darkPanel = true;

    bool operator==(const Ink&) const = default;
};

// The panel's text colour when the desktop tells it, else the outlined light glyph.
Ink inkFor(const std::optional<QColor>& panelText);

// The sizes offered, in pixels.
const QList<int>& sizes();

// Whole-pixel measures of the square of side `size`: the margin kept clear around the glyph, the
// width of the outline drawn around `glyph`, and the attention dot's diameter (a quarter of the
// square at most).
int margin(int size);
int outlineWidth(const StatusItemContent::Glyph& glyph, int size);
int attentionDiameter(int size);
// The width the attention dot takes from the minute bars: its diameter and the clear column that
// parts it from the newest bar.
int attentionColumns(int size);

QImage image(const StatusItemContent& content, const Ink& ink, int size);
// One image per size of sizes(), in that order.
QList<QImage> images(const StatusItemContent& content, const Ink& ink);

} // namespace StatusItemIcon
} // namespace pelorin
