/*
 * Paints a count centred on a capsule that is sized to fit it. The count and the emphasis are the
 * only state: text() formats the one in the widget's locale, and look() picks colours by the other
 * from the current palette. setCount changes both together and asks for a new layout as well as a
 * repaint, since more digits need more width.
 */
#include "popover/CountBadge.h"

#include "popover/PopoverStyle.h"
#include "shared/FilledButtonLook.h"

#include <QPainter>
#include <cmath>

namespace pelorin {

namespace {

// One font serves both sizeHint and paintEvent, so the count is drawn as it was measured.
const QFont& badgeFont()
{
    static const QFont font = PopoverStyle::font(11, QFont::DemiBold);
    return font;
}

} // namespace

CountBadge::CountBadge(qint64 count, bool emphasized, QWidget* parent)
    : QWidget(parent), m_count(count), m_emphasized(emphasized)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool CountBadge::setCount(qint64 count, bool emphasized)
{
    // Both must match, because the same count with another emphasis needs other colours.
    if (m_count == count && m_emphasized == emphasized) {
        return false;
    }
    m_count = count;
    m_emphasized = emphasized;
    updateGeometry();
    update();
    return true;
}

QString CountBadge::text() const
{
    return PopoverStyle::countText(m_count, locale());
}

CountBadge::Look CountBadge::look() const
{
    if (m_emphasized) {
        // Filled like a primary button, so its white count reads as well as a button's label.
        const FilledButtonLook filled =
            FilledButtonLook::of(PopoverStyle::colour(PopoverStyle::Colour::accent, palette()));
        return Look{filled.face, filled.text};
    }
    return Look{PopoverStyle::colour(PopoverStyle::Colour::primary, palette(), 0.08),
                PopoverStyle::colour(PopoverStyle::Colour::secondary, palette())};
}

QSize CountBadge::sizeHint() const
{
    const QFontMetricsF metrics(badgeFont());
    // The text gets 7 on each side, but the badge is not made narrower than it is high. With a
    // font height of 14, a text 3 wide gives a circle of 18 by 18, and one 20 wide gives 34 by 18.
    const double width = std::max(metrics.horizontalAdvance(text()) + 14, metrics.height() + 4);
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height() + 4)));
}

void CountBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The capsule fills the widget's whole rectangle; the fixed size policy keeps a layout from
    // stretching it.
    const QRectF body(rect());
    const Look colours = look();
    painter.fillPath(PopoverStyle::roundedRect(body, body.height() / 2), colours.fill);
    painter.setFont(badgeFont());
    painter.setPen(colours.text);
    painter.drawText(body, Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace pelorin
