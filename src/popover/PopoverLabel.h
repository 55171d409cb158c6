#pragma once

#include "popover/PopoverStyle.h"

#include <QLabel>

namespace pelorin {

// A plain-text label in one of the popover's semantic colours, recomputed when the palette changes.
// One-line labels elide at the end instead of pushing their row wider.
class PopoverLabel : public QLabel
{
    Q_OBJECT

public:
    PopoverLabel(const QString& text, const QFont& font, PopoverStyle::Colour colour, QWidget* parent = nullptr);

    // Sets the text when it differs; answers whether it did.
    bool setTextIfChanged(const QString& text);
    void setColour(PopoverStyle::Colour colour);
    PopoverStyle::Colour colour() const { return m_colour; }

    // One line, elided at the end when the space is short.
    void setElided(bool elided);
    // Wraps to at most `lines` lines.
    void setMaximumLines(int lines);

    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColour();

    PopoverStyle::Colour m_colour;
    bool m_elided = false;
    bool m_applying = false;
};

} // namespace pelorin
