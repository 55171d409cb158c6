/*
 * Gives the parts of the panel one set of sizes, fonts and colours. The colours are derived from
 * the palette passed in, so they follow whatever theme the caller's palette carries.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace pelorin {

// The fonts and colours of the assistant panel, by role. Sizes are device-independent pixels.
struct AskNimbraStyle
{
    static constexpr int panelWidth = 620;
    static constexpr int maximumListHeight = 460;

    static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal)
    {
        QFont font;
        // Pixels rather than points keep the text in proportion to the fixed panel width, whatever
        // the font resolution.
        font.setPixelSize(pixelSize);
        font.setWeight(weight);
        return font;
    }
    static QFont title3(QFont::Weight weight = QFont::Normal) { return font(17, weight); }
    static QFont callout(QFont::Weight weight = QFont::Normal) { return font(13, weight); }
    static QFont caption(QFont::Weight weight = QFont::Normal) { return font(11, weight); }

    static QColor secondary(const QPalette& palette)
    {
        QColor color = palette.color(QPalette::WindowText);
        // Transparency instead of a fixed grey lets the text blend with a light or a dark
        // background.
        color.setAlphaF(0.55f);
        return color;
    }
    static QColor separator(const QPalette& palette)
    {
        QColor color = palette.color(QPalette::WindowText);
        color.setAlphaF(0.15f);
        return color;
    }
    static QColor accent(const QPalette& palette) { return palette.color(QPalette::Highlight); }
};

} // namespace pelorin
