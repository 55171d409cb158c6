/*
 * Paints a tool button through the style, with a label colour worked out at each paint.
 * labelColour() renders the empty button over its backdrop off screen, and paintEvent() puts the
 * resulting colour into the option it draws with.
 */
#include "shared/ReadableLabelToolButton.h"

#include "shared/FilledButtonLook.h"

#include <QImage>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace pelorin {

ReadableLabelToolButton::ReadableLabelToolButton(QWidget* parent, Backdrop backdrop)
    : QToolButton(parent), m_backdrop(std::move(backdrop))
{}

QColor ReadableLabelToolButton::labelColour() const
{
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The button as the style paints it with nothing on it: its face, or the backdrop where it has none.
    option.text.clear();
    // The icon and arrow go as well as the text: their pixels would otherwise count among the
    // face's colours.
    option.icon = QIcon();
    option.arrowType = Qt::NoArrow;
    QImage face(size(), QImage::Format_ARGB32);
    // The backdrop is asked anew with the current palette, so it can follow a palette change.
    face.fill(m_backdrop ? m_backdrop(palette()) : palette().color(QPalette::Window));
    {
        QPainter painter(&face);
        style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, this);
    }
    return FilledButtonLook::readableLabel(palette().color(QPalette::ButtonText), FilledButtonLook::facesOf(face));
}

void ReadableLabelToolButton::paintEvent(QPaintEvent* event)
{
    if (!isEnabled()) {
        QToolButton::paintEvent(event);
        return;
    }
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const QColor label = labelColour();
    // Both groups are set, so the label keeps its colour whether or not the window is active.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        option.palette.setColor(group, QPalette::ButtonText, label);
    }
    QStylePainter painter(this);
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

} // namespace pelorin
