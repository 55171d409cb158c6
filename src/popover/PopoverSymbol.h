#pragma once

#include "shared/SymbolTint.h"

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace pelorin {

// The app's own monochrome symbols (resources/symbols). They are drawn as masks and tinted when drawn,
// so one file serves every colour and appearance.
enum class PopoverSymbol
{
    arrowDownRight,
    arrowUpRight,
    checkCircle,
    checklist,
    chevronLeft,
    chevronRight,
    gear,
    hourglass,
    openBoard,
    pulse,
    stack,
    warning,
};

namespace Symbols {

// The resource path of a symbol (":/symbols/gear.svg").
QString resourcePath(PopoverSymbol symbol);

// The symbol rendered at `side` device-independent pixels for the device pixel ratio, filled with
// `colour`. Results are cached per symbol, size, ratio and colour.
QPixmap tinted(PopoverSymbol symbol, double side, double devicePixelRatio, const QColor& colour);

// Draws the symbol centred in `rect` as a square of `side`, in `colour`.
void draw(QPainter& painter, PopoverSymbol symbol, const QRectF& rect, double side, const QColor& colour);

} // namespace Symbols
} // namespace pelorin
