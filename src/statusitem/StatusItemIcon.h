#pragma once

#include "statusitem/StatusItemContent.h"

#include <QColor>
#include <QImage>
#include <QList>

namespace pelorin {

// The status item's picture as square images, as trays ask for them: the glyph fitted into the
// square in one colour, the attention dot in the top-right corner. Trays tint nothing, so the
// colour is chosen by the caller for the bar it sits on.
namespace StatusItemIcon {

// The sizes offered, in pixels.
const QList<int>& sizes();

QImage image(const StatusItemContent& content, const QColor& glyphColor, bool darkBar, int size);
// One image per size of sizes(), in that order.
QList<QImage> images(const StatusItemContent& content, const QColor& glyphColor, bool darkBar);

} // namespace StatusItemIcon
} // namespace pelorin
