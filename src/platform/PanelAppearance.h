#pragma once

#include <QColor>
#include <QString>
#include <optional>

namespace pelorin {

// What the desktop says about the panel the status item sits in. Panels tint none of the pictures
// an item sends, so the item draws in the panel's text colour where the desktop tells it.
namespace PanelAppearance {

// The panel's text colour, when the desktop tells it; nothing where it does not (Xfce, Cinnamon,
// MATE, GNOME Classic, ...).
std::optional<QColor> textColour();

// The decision behind textColour(): `desktop` is XDG_CURRENT_DESKTOP; `plasmaForeground` is the
// text colour ("r,g,b" or "#rrggbb") of the colour set Plasma's panels use, when it could be read.
// GNOME's top bar is dark in every theme; its Classic session has a light bar instead.
std::optional<QColor> textColourFor(const QString& desktop, const std::optional<QString>& plasmaForeground);

} // namespace PanelAppearance
} // namespace pelorin
