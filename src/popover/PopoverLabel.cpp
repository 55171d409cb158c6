#include "popover/PopoverLabel.h"

#include <QEvent>
#include <QPainter>

namespace pelorin {

PopoverLabel::PopoverLabel(const QString& text, const QFont& font, PopoverStyle::Colour colour, QWidget* parent)
    : QLabel(parent), m_colour(colour)
{
    setTextFormat(Qt::PlainText);
    // Draw with the text role set below, also inside a button (a hover row), whose children would
    // otherwise take the button's text colour.
    setForegroundRole(QPalette::WindowText);
    setFont(font);
    setText(text);
    applyColour();
}

bool PopoverLabel::setTextIfChanged(const QString& text)
{
    if (QLabel::text() == text) {
        return false;
    }
    setText(text);
    return true;
}

void PopoverLabel::setColour(PopoverStyle::Colour colour)
{
    if (m_colour != colour) {
        m_colour = colour;
        applyColour();
    }
}

void PopoverLabel::setElided(bool elided)
{
    m_elided = elided;
    setWordWrap(false);
    setSizePolicy(elided ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateGeometry();
}

void PopoverLabel::setMaximumLines(int lines)
{
    setWordWrap(true);
    setMaximumHeight(QFontMetrics(font()).lineSpacing() * lines + 1);
}

QSize PopoverLabel::minimumSizeHint() const
{
    if (m_elided) {
        return QSize(0, QLabel::minimumSizeHint().height());
    }
    return QLabel::minimumSizeHint();
}

void PopoverLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_applying) {
        applyColour();
    }
}

void PopoverLabel::paintEvent(QPaintEvent* event)
{
    if (!m_elided) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    painter.drawText(area, static_cast<int>(alignment()) | Qt::TextSingleLine, shown);
}

void PopoverLabel::applyColour()
{
    // The label's own text role is the only one set here, so the text and window colours the
    // semantic colour is made from keep following the parent's palette.
    m_applying = true;
    QPalette own = palette();
    own.setColor(QPalette::WindowText, PopoverStyle::colour(m_colour, own));
    setPalette(own);
    m_applying = false;
}

} // namespace pelorin
