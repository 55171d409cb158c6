#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace pelorin {

// The monochrome symbols of the Settings window (resources/symbols), tinted when drawn.
enum class SettingsSymbol
{
    gear,
    bellBadge,
    stack,
    personCircle,
    personQuestion,
    personKey,
    warning,
    checkCircle,
    checkCircleFill,
    pin,
    pinFill,
    arrowUp,
    arrowDown,
    target,
    bell,
    bellSlash,
};

namespace SettingsSymbols {

// The symbol's file under resources/symbols, without the extension ("bell-slash").
QString fileName(SettingsSymbol symbol);
QString resourcePath(SettingsSymbol symbol);
// The symbol at `side` device-independent pixels for the device pixel ratio, filled with `colour`.
QPixmap tinted(SettingsSymbol symbol, int side, double devicePixelRatio, const QColor& colour);
// An icon of the symbol in `colour`, with a faded form for disabled buttons.
QIcon icon(SettingsSymbol symbol, int side, const QColor& colour, double devicePixelRatio = 1.0);

} // namespace SettingsSymbols
} // namespace pelorin
