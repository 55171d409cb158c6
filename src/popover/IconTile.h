#pragma once

#include "popover/PopoverStyle.h"
#include "popover/PopoverSymbol.h"

#include <QWidget>
#include <optional>

namespace pelorin {

// A symbol centred on a rounded square: white on the tint, or primary on a faint wash without one.
class IconTile : public QWidget
{
    Q_OBJECT

public:
    IconTile(PopoverSymbol symbol, std::optional<PopoverStyle::Colour> tint, double size, QWidget* parent = nullptr);

    double symbolSide() const { return m_size / 2; }
    double cornerRadius() const { return m_size * 0.27; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PopoverSymbol m_symbol;
    std::optional<PopoverStyle::Colour> m_tint;
    double m_size;
};

} // namespace pelorin
