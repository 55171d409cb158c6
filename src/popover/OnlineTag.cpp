/*
 * Paints a dot and a count as one small fixed-size widget. setCount stores the number and asks for
 * a new layout and a repaint, while sizeHint and paintEvent both work from text(), tagFont() and
 * the same two measures, so the room asked for matches what is drawn.
 */
#include "popover/OnlineTag.h"

#include "popover/PopoverCard.h"
#include "popover/PopoverStyle.h"

#include <QPainter>
#include <cmath>

namespace pelorin {

namespace {

const QFont& tagFont()
{
    static const QFont font = PopoverStyle::font(11, QFont::DemiBold);
    return font;
}

constexpr double dotSide = 6;
constexpr double spacing = 3;

} // namespace

// Starting at -1 lets the first setCount get past its equality test for counts from zero up, so
// the tooltip is set even for 0.
OnlineTag::OnlineTag(qint64 count, QWidget* parent) : QWidget(parent), m_count(-1)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCount(count);
}

bool OnlineTag::setCount(qint64 count)
{
    if (m_count == count) {
        return false;
    }
    m_count = count;
    setToolTip(PopoverStyle::tooltip(QString::number(count) + QStringLiteral(" online now")));
    // The width follows the text, so going from 9 to 10 needs a new layout; the repaint is asked
    // for separately because the size may stay the same.
    updateGeometry();
    update();
    return true;
}

QString OnlineTag::text() const
{
    return PopoverStyle::countText(m_count, locale());
}

QSize OnlineTag::sizeHint() const
{
    const QFontMetricsF metrics(tagFont());
    return QSize(static_cast<int>(std::ceil(dotSide + spacing + metrics.horizontalAdvance(text()))),
                 static_cast<int>(std::ceil(metrics.height())));
}

void OnlineTag::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor green = PopoverStyle::colour(PopoverStyle::Colour::green, palette());
    painter.setPen(Qt::NoPen);
    painter.setBrush(green);
    painter.drawEllipse(QRectF(0, (height() - dotSide) / 2, dotSide, dotSide));
    // The text colour also depends on the surface behind the tag, which may be a tinted card,
    // whereas the dot takes the plain green.
    painter.setPen(PopoverStyle::textColour(PopoverStyle::Colour::green, palette(), PopoverCard::faceBehind(*this)));
    painter.setFont(tagFont());
    painter.drawText(QRectF(dotSide + spacing, 0, width() - dotSide - spacing, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

} // namespace pelorin
