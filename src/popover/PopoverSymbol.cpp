/*
 * Maps each symbol to the base name of an SVG and draws it in one colour. draw() picks the pixel
 * ratio and asks tinted() for a pixmap, which passes the name on to tintedFile(). resourcePath()
 * builds its path from the same names, so fileName() is the one place to change them.
 */
#include "popover/PopoverSymbol.h"

#include <QPaintDevice>
#include <QPainter>

namespace pelorin::Symbols {

namespace {

QString fileName(PopoverSymbol symbol)
{
    switch (symbol) {
    case PopoverSymbol::arrowDownRight:
        return QStringLiteral("arrow-down-right");
    case PopoverSymbol::arrowUpRight:
        return QStringLiteral("arrow-up-right");
    case PopoverSymbol::checkCircle:
        return QStringLiteral("check-circle");
    case PopoverSymbol::checklist:
        return QStringLiteral("checklist");
    case PopoverSymbol::chevronLeft:
        return QStringLiteral("chevron-left");
    case PopoverSymbol::chevronRight:
        return QStringLiteral("chevron-right");
    case PopoverSymbol::gear:
        return QStringLiteral("gear");
    case PopoverSymbol::hourglass:
        return QStringLiteral("hourglass");
    case PopoverSymbol::openBoard:
        return QStringLiteral("open-board");
    case PopoverSymbol::pulse:
        return QStringLiteral("pulse");
    case PopoverSymbol::stack:
        return QStringLiteral("stack");
    case PopoverSymbol::warning:
        return QStringLiteral("warning");
    }
    // A symbol without a case above ends here with an empty name, and resourcePath() would then
    // give ":/symbols/.svg".
    return {};
}

} // namespace

QString resourcePath(PopoverSymbol symbol)
{
    return QStringLiteral(":/symbols/") + fileName(symbol) + QStringLiteral(".svg");
}

QPixmap tinted(PopoverSymbol symbol, double side, double devicePixelRatio, const QColor& colour)
{
    return tintedFile(fileName(symbol), side, devicePixelRatio, colour);
}

void draw(QPainter& painter, PopoverSymbol symbol, const QRectF& rect, double side, const QColor& colour)
{
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = tinted(symbol, side, ratio, colour);
    // The symbol is a square centred in the rectangle, which need not be square itself. A side of
    // 10 in a 12 by 20 rectangle at the origin starts at (1, 5).
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // The source rectangle counts the pixmap's own pixels and the target the painter's units, so a
    // pixmap of 32 pixels fills a side of 16.
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

} // namespace pelorin::Symbols
