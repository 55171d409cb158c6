#include "popover/CountBadge.h"

#include "popover/PopoverStyle.h"

#include <QPainter>
#include <cmath>

namespace pelorin {

namespace {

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

QSize CountBadge::sizeHint() const
{
    const QFontMetricsF metrics(badgeFont());
    const double width = std::max(metrics.horizontalAdvance(text()) + 14, metrics.height() + 4);
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height() + 4)));
}

void CountBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(rect());
    const QColor fill = m_emphasized ? PopoverStyle::colour(PopoverStyle::Colour::accent, palette())
                                     : PopoverStyle::colour(PopoverStyle::Colour::primary, palette(), 0.08);
    painter.fillPath(PopoverStyle::roundedRect(body, body.height() / 2), fill);
    painter.setFont(badgeFont());
    painter.setPen(m_emphasized ? QColor(Qt::white) : PopoverStyle::colour(PopoverStyle::Colour::secondary, palette()));
    painter.drawText(body, Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace pelorin
