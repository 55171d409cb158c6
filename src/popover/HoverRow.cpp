/*
 * Makes one clickable row out of a horizontal layout that others fill through contentLayout(). The
 * base button turns presses into clicks, which run the stored action, while enter and leave events
 * toggle the flag that decides whether paintEvent draws the wash.
 */
#include "popover/HoverRow.h"

#include "popover/PopoverStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

namespace pelorin {

HoverRow::HoverRow(double inset, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_action(std::move(action)), m_layout(new QHBoxLayout(this))
{
    const int side = static_cast<int>(std::lround(inset));
    m_layout->setContentsMargins(side, 0, side, 0);
    m_layout->setSpacing(0);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // The width stretches, while the height is held to sizeHint() and so follows the content in
    // the layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // m_action is read at click time, so one replaced through setAction() takes effect without
    // reconnecting.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action) {
            m_action();
        }
    });
}

QSize HoverRow::sizeHint() const
{
    return m_layout->sizeHint();
}

QSize HoverRow::minimumSizeHint() const
{
    return m_layout->minimumSize();
}

void HoverRow::paintEvent(QPaintEvent*)
{
    if (!m_hovering) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(PopoverStyle::roundedRect(QRectF(rect()), 8),
                     PopoverStyle::colour(PopoverStyle::Colour::primary, palette(), 0.07));
}

void HoverRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    update();
}

void HoverRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
}

} // namespace pelorin
