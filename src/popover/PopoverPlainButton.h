#pragma once

#include "popover/PopoverStyle.h"
#include "popover/PopoverSymbol.h"
#include "popover/PopoverTextButton.h"

#include <functional>
#include <optional>

namespace pelorin {

// A borderless text button, optionally with a trailing symbol: "3 more on the board", "Review ↗", "Cancel".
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
    QFont m_font;
    PopoverStyle::Colour m_colour;
    std::optional<PopoverSymbol> m_symbol;
};

} // namespace pelorin
