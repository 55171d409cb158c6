#pragma once

#include "popover/PopoverStyle.h"
#include "popover/PopoverSymbol.h"

#include <QWidget>

namespace pelorin {

// One symbol in a semantic colour, at a fixed side, as a layout item.
class PopoverSymbolView : public QWidget
{
    Q_OBJECT

public:
    PopoverSymbolView(PopoverSymbol symbol, double side, PopoverStyle::Colour colour, QWidget* parent = nullptr);

    PopoverSymbol symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PopoverSymbol m_symbol;
    double m_side;
    PopoverStyle::Colour m_colour;
};

} // namespace pelorin
