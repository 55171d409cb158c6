#pragma once

#include <QColor>
#include <QPalette>
#include <optional>

namespace pelorin::screenshots {

// The light and dark palettes the screenshots render in, with the platform's blue accent unless another
// is given; the contrast tests read the buttons in the same palettes.
inline QPalette palette(bool dark, std::optional<QColor> accent = std::nullopt)
{
    QPalette palette;
    const QColor window = dark ? QColor(0x26, 0x27, 0x2b) : QColor(0xee, 0xee, 0xf0);
    const QColor text = dark ? QColor(Qt::white) : QColor(Qt::black);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Base, dark ? QColor(0x33, 0x34, 0x39) : QColor(Qt::white));
    palette.setColor(QPalette::Button, dark ? QColor(0x3a, 0x3b, 0x40) : QColor(0xf6, 0xf6, 0xf6));
    palette.setColor(QPalette::Mid, dark ? QColor(0x5a, 0x5b, 0x61) : QColor(0xb4, 0xb4, 0xb8));
    palette.setColor(QPalette::PlaceholderText, dark ? QColor(0x8a, 0x8b, 0x90) : QColor(0x80, 0x80, 0x84));
    palette.setColor(QPalette::Highlight, accent.value_or(dark ? QColor(0x3d, 0x8b, 0xff) : QColor(0x1f, 0x6f, 0xe5)));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    return palette;
}

} // namespace pelorin::screenshots
