/*
 * Draws a labelled switch by hand on top of QAbstractButton, which supplies the checked state,
 * clicks, keys and signals. The enter and leave handlers record hovering and ask for a repaint,
 * and painting reads the rest from the button's current state. trackRect places the switch, and
 * text, knob and focus ring are laid out from it.
 */
#include "settings/SettingsSwitch.h"

#include "settings/SettingsStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace pelorin {

namespace {
constexpr double trackWidth = 34;
constexpr double trackHeight = 20;
constexpr int gap = 14;
} // namespace

SettingsSwitch::SettingsSwitch(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

// The blocker holds back all signals of this button, toggled included, until it goes out of scope;
// the checked state still changes and the switch still repaints.
void SettingsSwitch::setCheckedQuietly(bool checked)
{
    const QSignalBlocker blocker(this);
    setChecked(checked);
}

QSize SettingsSwitch::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int height = std::max(static_cast<int>(trackHeight) + 4, metrics.height() + 6);
    return QSize(metrics.horizontalAdvance(text()) + gap + static_cast<int>(trackWidth) + 4, height);
}

QSize SettingsSwitch::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    return QSize(static_cast<int>(trackWidth) + gap + 40, hint.height());
}

// Right-aligned with one pixel to spare and centred vertically: a widget of 300 by 26 puts the
// track's left edge at 300 - 34 - 1 = 265 and its top at 3.
QRectF SettingsSwitch::trackRect() const
{
    return QRectF(width() - trackWidth - 1, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
}

void SettingsSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    if (!isEnabled()) {
        painter.setOpacity(0.45);
    }

    const QRectF track = trackRect();
    const QRect textRect(0, 0, static_cast<int>(track.left()) - gap, height());
    painter.setPen(pal.color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));

    QColor trackColour = isChecked() ? SettingsStyle::accent(pal) : pal.color(QPalette::WindowText);
    // Only the off state is made translucent, so hovering changes the look of an off switch and
    // leaves an on switch as it is.
    if (!isChecked()) {
        trackColour.setAlphaF(m_hovering ? 0.30f : 0.22f);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColour);
    painter.drawRoundedRect(track, trackHeight / 2, trackHeight / 2);

    const double knob = trackHeight - 4;
    // The knob is 16 wide and keeps 2 from the track's end: with a track from 265 to 299 it starts
    // at 281 when on and at 267 when off.
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QRectF(x, track.top() + 2.6, knob, knob));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));

    if (hasFocus()) {
        QPen pen(SettingsStyle::accent(pal), 2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), trackHeight / 2 + 2, trackHeight / 2 + 2);
    }
}

void SettingsSwitch::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SettingsSwitch::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace pelorin
