/*
 * Derives the button's palette from its parent's, or from the application's without a parent, and
 * does so again when the palette or the parent changes. setPalette() itself brings a PaletteChange
 * back to changeEvent(), and m_applying stops that one from calling applyPalette() again without
 * end.
 */
#include "popover/PopoverStandardButton.h"

#include "popover/PopoverStyle.h"

#include <QApplication>
#include <QEvent>

namespace pelorin {

PopoverStandardButton::PopoverStandardButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    applyPalette();
}

void PopoverStandardButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !m_applying) {
        applyPalette();
    }
}

void PopoverStandardButton::applyPalette()
{
    // Made from what the button would inherit, never from its own earlier result.
    const QPalette around = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
    m_applying = true;
    setPalette(PopoverStyle::standardButtonPalette(around));
    m_applying = false;
}

} // namespace pelorin
