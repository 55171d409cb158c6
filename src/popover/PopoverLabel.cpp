/*
 * Draws plain text in a semantic colour, with three ways to cope with little room: elide one line,
 * drop the text altogether, or wrap to a limited number of lines. The setters adjust size policy
 * and limits for the layout, and paintEvent() then picks the matching drawing path, leaving QLabel
 * to paint the ordinary case. The colour is resolved into the label's own palette and worked out
 * again when the palette changes or, for status colours, when the label is shown.
 */
#include "popover/PopoverLabel.h"

#include "popover/PopoverCard.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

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
    // Ignored lets the layout hand out less than the text's natural width; paintEvent() elides
    // whatever does not fit.
    setSizePolicy(elided ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateGeometry();
}

void PopoverLabel::setDroppable(bool droppable)
{
    m_droppable = droppable;
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateGeometry();
}

bool PopoverLabel::showsText() const
{
    // A droppable text 60 pixels wide in a 50 pixel label gives false, and at exactly 60 pixels it
    // is still drawn.
    return !m_droppable || fontMetrics().horizontalAdvance(text()) <= contentsRect().width();
}

void PopoverLabel::setMaximumLines(int lines)
{
    m_maximumLines = lines;
    setWordWrap(true);
    setAlignment((alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    // Uses the font set at this moment, so call it again after a font change. A line spacing of 16
    // and two lines give a maximum height of 33.
    setMaximumHeight(QFontMetrics(font()).lineSpacing() * lines + 1);
}

QStringList PopoverLabel::shownLines(const QString& text, const QFont& font, int width, int maximum)
{
    QString flowing = text;
    // QTextLayout breaks at a line separator but not at a newline. The swap is one character for
    // one, so line offsets stay valid in flowing.
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flowing, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With a maximum of 2, the second pass finds one line stored and takes all the text from
        // its start. A maximum of 0 never matches here and so sets no limit.
        if (lines.size() == maximum - 1) {
            // The last line holds the rest, elided.
            const QString rest = flowing.mid(line.textStart());
            // simplified() turns remaining line separators into spaces, so the rest fits on a
            // single line.
            lines.append(QFontMetrics(font).elidedText(rest.simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(flowing.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QSize PopoverLabel::minimumSizeHint() const
{
    // A zero minimum width lets a row shrink the label below its text; the height still comes from
    // QLabel.
    if (m_elided || m_droppable) {
        return QSize(0, QLabel::minimumSizeHint().height());
    }
    return QLabel::minimumSizeHint();
}

void PopoverLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // setPalette() in applyColour() raises this same event, and without the flag the two would
    // call each other again.
    if (event->type() == QEvent::PaletteChange && !m_applying) {
        applyColour();
    }
}

void PopoverLabel::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    // A status colour is made to read on the card behind, which is known once the label is placed.
    if (PopoverStyle::isStatus(m_colour)) {
        applyColour();
    }
}

void PopoverLabel::paintEvent(QPaintEvent* event)
{
    // A dropped text leaves its place in the layout empty, so neighbours do not move.
    if (!showsText()) {
        return;
    }
    // The lines are drawn one by one because QLabel's own wrapping cannot elide the last one.
    if (m_maximumLines > 0) {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect area = contentsRect();
        const int step = fontMetrics().lineSpacing();
        const auto horizontal = static_cast<int>(alignment() & Qt::AlignHorizontal_Mask);
        int top = area.top();
        for (const QString& line : shownLines(text(), font(), area.width(), m_maximumLines)) {
            painter.drawText(QRect(area.left(), top, area.width(), step), horizontal | Qt::TextSingleLine, line);
            top += step;
        }
        return;
    }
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
    own.setColor(QPalette::WindowText, PopoverStyle::textColour(m_colour, own, PopoverCard::faceBehind(*this)));
    setPalette(own);
    m_applying = false;
}

} // namespace pelorin
