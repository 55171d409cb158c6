/*
 * Keeps the label as written beside the escaped text given to Qt, and runs the optional action on
 * click.
 */
#include "popover/PopoverTextButton.h"

#include "popover/PopoverStyle.h"

namespace pelorin {

PopoverTextButton::PopoverTextButton(const QString& text, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setLabel(text);
    if (action) {
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }
}

bool PopoverTextButton::setLabel(const QString& text)
{
    // A new button's text is still null, so the constructor's call goes through even for an empty
    // label, which already equals m_label.
    if (m_label == text && !QAbstractButton::text().isNull()) {
        return false;
    }
    m_label = text;
    setText(PopoverStyle::mnemonicSafe(text));
    setAccessibleName(text);
    updateGeometry();
    update();
    return true;
}

} // namespace pelorin
