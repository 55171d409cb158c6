/*
 * Paints a square tile whose corner radius and symbol size are fractions of one given size, so its
 * proportions hold at any scale. Whether a tint is present decides both the fill and the ink.
 */
#include "popover/IconTile.h"

#include <QPainter>
#include <cmath>

namespace pelorin {

IconTile::IconTile(PopoverSymbol symbol, std::optional<PopoverStyle::Colour> tint, double size, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_tint(tint), m_size(size)
{
    // Rounded up so a fractional size isn't clipped: 22.5 gives a 23-pixel widget with a tile 22.5
    // wide.
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
}

void IconTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, m_size, m_size);
    const QColor fill = m_tint ? PopoverStyle::colour(*m_tint, palette())
                               : PopoverStyle::colour(PopoverStyle::Colour::primary, palette(), 0.08);
    painter.fillPath(PopoverStyle::roundedRect(tile, cornerRadius()), fill);
    const QColor ink =
        m_tint ? QColor(Qt::white) : PopoverStyle::colour(PopoverStyle::Colour::primary, palette(), 0.75);
    Symbols::draw(painter, m_symbol, tile, symbolSide(), ink);
}

} // namespace pelorin
