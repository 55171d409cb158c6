/*
 * Paints a push button in the accent colour, or leaves it to the style when isFilled says no.
 * paintEvent takes its colours from look, draws the face itself, then lets the style draw the
 * label and focus frame on top. Palette, press and hover are read at each paint.
 */
#include "settings/SettingsProminentButton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace pelorin {

SettingsProminentButton::SettingsProminentButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    // Makes Qt repaint when the pointer enters or leaves; without it the hovered face could fail
    // to appear.
    setAttribute(Qt::WA_Hover);
}

void SettingsProminentButton::setFilledWhileChecked(bool whileChecked)
{
    m_whileChecked = whileChecked;
    update();
}

bool SettingsProminentButton::isFilled() const
{
    return !m_whileChecked || isChecked();
}

FilledButtonLook SettingsProminentButton::look() const
{
    using State = FilledButtonLook::State;
    // A press wins over hover, and a disabled button does not look hovered.
    const State state = isDown() ? State::pressed : underMouse() && isEnabled() ? State::hovered : State::normal;
    return FilledButtonLook::of(palette().color(QPalette::Highlight), state);
}

void SettingsProminentButton::paintEvent(QPaintEvent* event)
{
    if (!isFilled()) {
        QPushButton::paintEvent(event);
        return;
    }
    const FilledButtonLook colours = look();
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    if (!isEnabled()) {
        // Fades all that follows: face, outline and label alike.
        painter.setOpacity(0.45);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colours.face.darker(115), 1));
    painter.setBrush(colours.face);
    // The half-pixel inset keeps the 1-pixel outline inside the widget: at 80 pixels wide it runs
    // from 0.5 to 79.5.
    painter.drawRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    // The style places the icon and the text; both in the label colour, whatever the state.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        option.palette.setColor(group, QPalette::ButtonText, colours.text);
    }
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        focus.backgroundColor = colours.face;
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace pelorin
