/*
 * Turns a symbol value into a file name, a resource path, a tinted pixmap or an icon. All of these
 * go through fileName, so a new symbol needs its case there; the pixmaps come from
 * Symbols::tintedFile, which receives the bare name.
 */
#include "settings/SettingsSymbol.h"

#include "shared/SymbolTint.h"

namespace pelorin::SettingsSymbols {

QString fileName(SettingsSymbol symbol)
{
    switch (symbol) {
    case SettingsSymbol::gear:
        return QStringLiteral("gear");
    case SettingsSymbol::bellBadge:
        return QStringLiteral("bell-badge");
    case SettingsSymbol::stack:
        return QStringLiteral("stack");
    case SettingsSymbol::personCircle:
        return QStringLiteral("person-circle");
    case SettingsSymbol::personQuestion:
        return QStringLiteral("person-question");
    case SettingsSymbol::personKey:
        return QStringLiteral("person-key");
    case SettingsSymbol::warning:
        return QStringLiteral("warning");
    case SettingsSymbol::checkCircle:
        return QStringLiteral("check-circle");
    case SettingsSymbol::checkCircleFill:
        return QStringLiteral("check-circle-fill");
    case SettingsSymbol::pin:
        return QStringLiteral("pin");
    case SettingsSymbol::pinFill:
        return QStringLiteral("pin-fill");
    case SettingsSymbol::arrowUp:
        return QStringLiteral("arrow-up");
    case SettingsSymbol::arrowDown:
        return QStringLiteral("arrow-down");
    case SettingsSymbol::target:
        return QStringLiteral("target");
    case SettingsSymbol::bell:
        return QStringLiteral("bell");
    case SettingsSymbol::bellSlash:
        return QStringLiteral("bell-slash");
    }
    // There is no default case, so a compiler can warn about a symbol that has no name; a value
    // outside the enum ends here with an empty string.
    return {};
}

QString resourcePath(SettingsSymbol symbol)
{
    return QStringLiteral(":/symbols/") + fileName(symbol) + QStringLiteral(".svg");
}

QPixmap tinted(SettingsSymbol symbol, int side, double devicePixelRatio, const QColor& colour)
{
    return Symbols::tintedFile(fileName(symbol), side, devicePixelRatio, colour);
}

// Both pixmaps are made for one colour and one pixel ratio, so a caller must build a new icon when
// either changes.
QIcon icon(SettingsSymbol symbol, int side, const QColor& colour, double devicePixelRatio)
{
    QIcon icon;
    icon.addPixmap(tinted(symbol, side, devicePixelRatio, colour), QIcon::Normal);
    QColor faded = colour;
    // Scales the colour's own opacity: 1.0 becomes 0.4 and 0.5 becomes 0.2.
    faded.setAlphaF(colour.alphaF() * 0.4f);
    icon.addPixmap(tinted(symbol, side, devicePixelRatio, faded), QIcon::Disabled);
    return icon;
}

} // namespace pelorin::SettingsSymbols
