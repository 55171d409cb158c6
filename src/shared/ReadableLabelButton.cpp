/*
 * Paints a push button through the style, with a label colour worked out at each paint.
 * paintEvent() asks labelColour(), which renders the bare bevel off screen and picks a colour
 * readable on what it finds there.
 */
#include "shared/ReadableLabelButton.h"

#include "shared/FilledButtonLook.h"

#include <QImage>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace pelorin {

ReadableLabelButton::ReadableLabelButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

QColor ReadableLabelButton::labelColour() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    QImage face(size(), QImage::Format_ARGB32);
    face.fill(palette().color(QPalette::Window));
    {
        QPainter painter(&face);
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
    }
    return FilledButtonLook::readableLabel(palette().color(QPalette::ButtonText), FilledButtonLook::facesOf(face));
}

void ReadableLabelButton::paintEvent(QPaintEvent* event)
{
    if (!isEnabled()) {
        QPushButton::paintEvent(event);
        return;
    }
    QStyleOptionButton option;
    initStyleOption(&option);
    const QColor label = labelColour();
    // Only this option's copy of the palette changes. The widget's own keeps the wanted colour, so
    // the next paint starts from it again and not from an adjusted one.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        option.palette.setColor(group, QPalette::ButtonText, label);
    }
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_PushButton, option);
}

} // namespace pelorin
