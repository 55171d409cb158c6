/*
 * Paints one symbol inside a fixed square that lets mouse events through, looking its colour up in
 * the current palette at each paint.
 */
#include "popover/PopoverSymbolView.h"

#include <QPainter>
#include <cmath>

namespace pelorin {

PopoverSymbolView::PopoverSymbolView(PopoverSymbol symbol, double side, PopoverStyle::Colour colour, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_side(side), m_colour(colour)
{
    // Rounded up so a fractional side fits: 12.5 gets a 13-pixel widget.
    const int pixels = static_cast<int>(std::ceil(side));
    setFixedSize(pixels, pixels);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PopoverSymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::draw(painter, m_symbol, QRectF(rect()), m_side, PopoverStyle::colour(m_colour, palette()));
}

} // namespace pelorin
