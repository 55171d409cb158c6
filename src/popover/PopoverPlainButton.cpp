/*
 * Measures and paints a text button that has no face of its own: the label from the left edge,
 * then an optional symbol. sizeHint() and paintEvent() each work out the widths from m_font,
 * label() and symbolGap, so a layout change in one has to be made in the other. The colour is
 * worked out again at each paint from the palette, the card behind and the pressed state, so none
 * is cached.
 */
#include "popover/PopoverPlainButton.h"

#include "popover/PopoverCard.h"
#include "shared/FilledButtonLook.h"

#include <QPainter>
#include <cmath>

namespace pelorin {

namespace {
constexpr double symbolGap = 4;
}

PopoverPlainButton::PopoverPlainButton(const QString& text, const QFont& font, PopoverStyle::Colour colour,
                                       std::optional<PopoverSymbol> symbol, std::function<void()> action,
                                       QWidget* parent)
    : PopoverTextButton(text, std::move(action), parent), m_font(font), m_colour(colour), m_symbol(symbol)
{
    setCursor(Qt::PointingHandCursor);
}

QSize PopoverPlainButton::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    double width = metrics.horizontalAdvance(label());
    if (m_symbol) {
        width += symbolGap + metrics.ascent();
    }
    // The extra 2 cover the left offset of 1 and the 1 of slack that paintEvent() gives the text.
    // A label 40.3 wide with an ascent of 12 and a symbol needs 56.3, rounded up to 57, so the
    // hint is 59.
    return QSize(static_cast<int>(std::ceil(width)) + 2, std::max(20, static_cast<int>(std::ceil(metrics.height()))));
}

QColor PopoverPlainButton::labelColour() const
{
    using State = FilledButtonLook::State;
    return FilledButtonLook::readableLabel(PopoverStyle::colour(m_colour, palette()), {PopoverCard::faceBehind(*this)},
                                           isDown() ? State::pressed : State::normal);
}

void PopoverPlainButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    const QColor colour = labelColour();
    painter.setFont(m_font);
    painter.setPen(colour);
    const QFontMetricsF metrics(m_font);
    const double textWidth = metrics.horizontalAdvance(label());
    painter.drawText(QRectF(1, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     label());
    if (m_symbol) {
        const double side = metrics.ascent();
        Symbols::draw(painter, *m_symbol, QRectF(1 + textWidth + symbolGap, 0, side, height()), side * 0.8, colour);
    }
}

} // namespace pelorin
