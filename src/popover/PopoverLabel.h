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
    // One line at its natural width when there is room, and not drawn at all when there is not: for
    // words that mislead when cut (a time) or say nothing then (a caption).
    void setDroppable(bool droppable);
    // Whether the text is drawn: false only for a droppable label given less than its text's width.
    bool showsText() const;
    // Wraps to at most `lines` lines, top-aligned; the last one is elided when text remains.
    void setMaximumLines(int lines);
    // The lines such a label shows at `width`: as wrapped, the last one elided when text remains.
    static QStringList shownLines(const QString& text, const QFont& font, int width, int maximum);

    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColour();

    PopoverStyle::Colour m_colour;
    bool m_elided = false;
    bool m_droppable = false;
    int m_maximumLines = 0;
    bool m_applying = false;
};

} // namespace pelorin
