#include "popover/PopoverButton.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

namespace pelorin {

namespace {

const QFont& buttonFont()
{
    static const QFont font = PopoverStyle::font(12, QFont::Medium);
    return font;
}

constexpr double padding = 11;

} // namespace

PopoverButton::PopoverButton(Kind kind, const QString& text, std::function<void()> action, QWidget* parent)
    : PopoverTextButton(text, std::move(action), parent), m_kind(kind)
{
    // Hover is followed also while disabled: the fill still answers the pointer, only the opacity drops.
    setAttribute(Qt::WA_Hover);
    // A long label gives way to the row it sits in, elided; the tooltip or the card says it whole.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QColor PopoverButton::currentFill() const
{
    return PopoverStyle::buttonFill(m_kind, isDown(), m_hovering, palette());
}

double PopoverButton::currentOpacity() const
{
    return PopoverStyle::buttonOpacity(isEnabled());
}

QSize PopoverButton::sizeHint() const
{
    const QFontMetricsF metrics(buttonFont());
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(label()) + 2 * padding + 2)), 24);
}

QSize PopoverButton::minimumSizeHint() const
{
    // Room for the label's first few letters and an ellipsis.
    const QFontMetricsF metrics(buttonFont());
    const double least = metrics.horizontalAdvance(label().left(4) + QStringLiteral("…")) + 2 * padding + 2;
    return QSize(std::min(sizeHint().width(), static_cast<int>(std::ceil(least))), 24);
}

void PopoverButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(currentOpacity());
    const QRectF body(rect());
    painter.fillPath(PopoverStyle::roundedRect(body, 7), currentFill());
    painter.setFont(buttonFont());
    painter.setPen(PopoverStyle::buttonLabelColour(m_kind, palette()));
    // Painted text: the label as written, with no mnemonic processing.
    const QRectF text = body.adjusted(padding, 0, -padding, 0);
    painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetricsF(buttonFont()).elidedText(label(), Qt::ElideRight, text.width()));
}

bool PopoverButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::Enter:
        m_hovering = true;
        update();
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        m_hovering = false;
        update();
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

} // namespace pelorin
