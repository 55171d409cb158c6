/*
 * Paints a capsule-shaped button with a mark and a label, sized to fit its own text. sizeHint()
 * and paintEvent() share the same font, padding and spacing, so a change to the layout has to be
 * made in both. Hovering only switches the strength of the accent wash; the shortcut shows up in
 * the tooltip and never on the face.
 */
#include "popover/AskNimbraButton.h"

#include "platform/PlatformWords.h"
#include "popover/PopoverStyle.h"
#include "shared/FilledButtonLook.h"

#include <QPainter>
#include <cmath>

namespace pelorin {

namespace {

const QFont& askFont()
{
    // Built on the first call, not at program start, because fonts need the QGuiApplication to
    // exist.
    static const QFont font = PopoverStyle::font(12, QFont::Medium);
    return font;
}

const QString mark = QStringLiteral("✦");
const QString words = QStringLiteral("Ask Nimbra");
constexpr double spacing = 4;
constexpr double padding = 9;
// The accent wash of the capsule, at rest and hovered.
constexpr double restingWash = 0.12;
constexpr double hoveredWash = 0.2;

} // namespace

AskNimbraButton::AskNimbraButton(QWidget* parent) : QAbstractButton(parent)
{
    // A click or the Tab key does not move keyboard focus to the button.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(words);
    // Gives the button its plain tooltip until a caller knows about a shortcut.
    setShortcutShown(false);
}

void AskNimbraButton::setShortcutShown(bool shortcut, const QString& keys)
{
    setToolTip(PopoverStyle::tooltip(help(shortcut, keys)));
}

QString AskNimbraButton::help(bool shortcut, const QString& keys)
{
    if (!shortcut) {
        return words;
    }
    // Keys "Ctrl+K" give "Ask Nimbra (Ctrl+K)"; empty keys fall back to the platform's own
    // wording.
    return words + QStringLiteral(" (") + (keys.isEmpty() ? platformWords::hotKeyText() : keys) + QLatin1Char(')');
}

QSize AskNimbraButton::sizeHint() const
{
    const QFontMetricsF metrics(askFont());
    const double width = padding * 2 + metrics.horizontalAdvance(mark) + spacing + metrics.horizontalAdvance(words);
    // Rounded up so the label is not cut: advances of 10.3 and 61.2 make 18 + 10.3 + 4 + 61.2 =
    // 93.5, hence 94.
    return QSize(static_cast<int>(std::ceil(width)), 24);
}

void AskNimbraButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    const QRectF capsule(rect());
    // The enabled check is needed here because m_hovering follows the pointer even while the
    // button is disabled.
    const double wash = m_hovering && isEnabled() ? hoveredWash : restingWash;
    // A radius of half the height turns the short sides into half circles.
    painter.fillPath(PopoverStyle::roundedRect(capsule, capsule.height() / 2),
                     PopoverStyle::colour(PopoverStyle::Colour::accent, palette(), wash));
    painter.setFont(askFont());
    painter.setPen(labelColour());
    const QFontMetricsF metrics(askFont());
    const double markWidth = metrics.horizontalAdvance(mark);
    // The extra pixel keeps rounding from clipping the mark; the words start from markWidth
    // itself, so it does not shift them.
    painter.drawText(QRectF(padding, 0, markWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, mark);
    painter.drawText(QRectF(padding + markWidth + spacing, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     words);
}

QColor AskNimbraButton::labelColour() const
{
    // The header sits on the window. The label reads on both washes, so it holds still as the pointer
    // comes and goes.
    const QColor window = palette().color(QPalette::Window);
    const auto face = [this, &window](double wash) {
        return FilledButtonLook::over(PopoverStyle::colour(PopoverStyle::Colour::accent, palette(), wash), window);
    };
    // Both washes are passed whatever the hover state, so one colour has to serve for the two.
    return FilledButtonLook::readableLabel(PopoverStyle::colour(PopoverStyle::Colour::accent, palette()),
                                           {face(restingWash), face(hoveredWash)});
}

bool AskNimbraButton::hitButton(const QPoint& position) const
{
    // Only the capsule takes clicks: at 24 high the radius is 12, so the corner point (0, 0) lies
    // outside.
    return PopoverStyle::roundedRect(QRectF(rect()), height() / 2.0).contains(QPointF(position));
}

void AskNimbraButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    // The wash is chosen while painting, so a change of the flag shows only after a repaint.
    update();
}

void AskNimbraButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
}

} // namespace pelorin
