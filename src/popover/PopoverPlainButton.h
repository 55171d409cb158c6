#pragma once

#include "popover/PopoverStyle.h"
#include "popover/PopoverSymbol.h"
#include "popover/PopoverTextButton.h"

#include <functional>
#include <optional>

namespace pelorin {

// A borderless text button, optionally with a trailing symbol: "3 more on the board", "Review ↗", "Cancel".
// Its colour is made to read on the card it sits on (FilledButtonLook::readableLabel), a step deeper
// while pressed.
class PopoverPlainButton : public PopoverTextButton
{
    Q_OBJECT

public:
    PopoverPlainButton(const QString& text, const QFont& font, PopoverStyle::Colour colour,
                       std::optional<PopoverSymbol> symbol = std::nullopt, std::function<void()> action = {},
                       QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The label and symbol as they are painted now.
    QColor labelColour() const;

    QFont m_font;
    PopoverStyle::Colour m_colour;
    std::optional<PopoverSymbol> m_symbol;
};

} // namespace pelorin
