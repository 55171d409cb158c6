/*
 * Turns a palette and a few enums into the popover's fonts, colours, fills and display strings.
 * Most colours go through colour(), which picks a base and scales its alpha with withOpacity(),
 * while isDark() chooses between the light and dark variants. The state kept between calls is the
 * function-local statics: the fonts, the spinner's look and the pinned time zone. Colours are not
 * cached, so a caller has to ask again after a palette change.
 */
#include "popover/PopoverStyle.h"

#include "platform/ToolTipText.h"
#include "shared/FilledButtonLook.h"

#include <QLocale>
#include <QTextDocument>
#include <algorithm>

namespace pelorin::PopoverStyle {

namespace {

QFont makeFont(int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace

const QFont& hero()
{
    // Made on the first call rather than at program load, since a default QFont takes its family
    // from the application's font.
    static const QFont font = makeFont(28, QFont::DemiBold);
    return font;
}
const QFont& title()
{
    static const QFont font = makeFont(13, QFont::DemiBold);
    return font;
}
const QFont& body()
{
    static const QFont font = makeFont(13, QFont::Normal);
    return font;
}
const QFont& figure()
{
    static const QFont font = makeFont(13, QFont::DemiBold);
    return font;
}
const QFont& detail()
{
    static const QFont font = makeFont(11, QFont::Normal);
    return font;
}
const QFont& label()
{
    static const QFont font = makeFont(11, QFont::DemiBold);
    return font;
}

QFont font(int pixelSize, QFont::Weight weight)
{
    return makeFont(pixelSize, weight);
}

bool isDark(const QPalette& palette)
{
    // Lightness runs from 0 to 255, so a grey window of 127 counts as dark and one of 128 as
    // light.
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor withOpacity(QColor colour, double opacity)
{
    // Scales the alpha the colour already has, so repeated calls multiply: 0.5 applied twice to an
    // opaque colour gives 0.25. The clamp keeps the product in the range setAlphaF() accepts.
    colour.setAlphaF(static_cast<float>(std::clamp(colour.alphaF() * opacity, 0.0, 1.0)));
    return colour;
}

QPalette standardButtonPalette(const QPalette& popover)
{
    // Only the roles set here count as the button's own: the rest keeps following the popover.
    QPalette result = popover;
    // The copy also brings the marks of roles set on the popover. Clearing them keeps the colours
    // and lets each setColor() below mark just its own role.
    result.setResolveMask(0);
    if (!isDark(popover)) {
        return result;
    }
    const QColor window = popover.color(QPalette::Window);
    QColor text = popover.color(QPalette::WindowText);
    text.setAlphaF(1.0);
    // Steps from the window colour at 0 to the text colour at 1. With a window channel of 32 and a
    // text channel of 255, 0.12 gives about 59. The face at 0.12 lies between Mid at 0.06 and
    // Midlight at 0.18, which keeps the bevel's shading in order.
    const auto mixed = [&window, &text](double amount) {
        return QColor::fromRgbF(float(window.redF() + (text.redF() - window.redF()) * amount),
                                float(window.greenF() + (text.greenF() - window.greenF()) * amount),
                                float(window.blueF() + (text.blueF() - window.blueF()) * amount));
    };
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        result.setColor(group, QPalette::Button, mixed(0.12));
        result.setColor(group, QPalette::Light, mixed(0.26));
        result.setColor(group, QPalette::Midlight, mixed(0.18));
        result.setColor(group, QPalette::Mid, mixed(0.06));
        result.setColor(group, QPalette::Dark, window.darker(150));
        result.setColor(group, QPalette::Shadow, Qt::black);
        result.setColor(group, QPalette::ButtonText, group == QPalette::Disabled ? mixed(0.45) : text);
    }
    return result;
}

QColor colour(Colour which, const QPalette& palette, double opacity)
{
    const bool dark = isDark(palette);
    QColor text = palette.color(QPalette::Text);
    // A palette's text colour may be translucent itself; made opaque first, it leaves the level's
    // alpha exactly as the constants give it.
    text.setAlphaF(1.0);
    switch (which) {
    case Colour::primary:
        return withOpacity(text, primaryAlpha * opacity);
    case Colour::secondary:
        return withOpacity(text, secondaryAlpha * opacity);
    case Colour::tertiary:
        return withOpacity(text, tertiaryAlpha * opacity);
    case Colour::quaternary:
        return withOpacity(text, quaternaryAlpha * opacity);
    case Colour::accent:
        return withOpacity(palette.color(QPalette::Highlight), opacity);
    // Status colours, a little brighter on dark backgrounds so they keep their contrast.
    case Colour::green:
        return withOpacity(dark ? QColor(0x3d, 0xcc, 0x63) : QColor(0x2a, 0xa8, 0x4a), opacity);
    case Colour::orange:
        return withOpacity(dark ? QColor(0xff, 0xa2, 0x1a) : QColor(0xe8, 0x86, 0x00), opacity);
    case Colour::red:
        return withOpacity(dark ? QColor(0xff, 0x50, 0x46) : QColor(0xe0, 0x34, 0x2b), opacity);
    case Colour::white:
        return withOpacity(QColor(Qt::white), opacity);
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets the
    // compiler warn when a new colour is not handled.
    return text;
}

bool isStatus(Colour which)
{
    return which == Colour::green || which == Colour::orange || which == Colour::red;
}

QColor textColour(Colour which, const QPalette& palette, const QColor& behind)
{
    const QColor plain = colour(which, palette);
    return isStatus(which) ? FilledButtonLook::readableLabel(plain, {behind}) : plain;
}

CardLook cardLook(const QPalette& palette, const std::optional<QColor>& tint)
{
    const bool dark = isDark(palette);
    CardLook look;
    look.base = withOpacity(QColor(Qt::white), dark ? 0.06 : 0.62);
    if (tint) {
        look.tintFill = withOpacity(*tint, dark ? 0.12 : 0.07);
        look.border = withOpacity(*tint, 0.25);
    } else {
        // The opacity multiplies the primary level's 0.85, so the border's real alpha is about
        // 0.06 in the light appearance and 0.085 in the dark one.
        look.border = colour(Colour::primary, palette, dark ? 0.10 : 0.07);
    }
    return look;
}

ChangeMarkLook changeMarkLook(const std::optional<ChangeWords>& change, const QPalette& palette)
{
    static const QString emDash = QStringLiteral("\u2014");
    // An absent change and an em dash are drawn alike, as a faint en dash. The tone is not looked
    // at here, so a dash never gets a capsule.
    if (!change || change->text == emDash) {
        return ChangeMarkLook{QStringLiteral("\u2013"), false, colour(Colour::quaternary, palette), 0, 0, std::nullopt};
    }
    switch (change->tone) {
    case ChangeWords::Tone::improving:
        return ChangeMarkLook{
            change->text, true, colour(Colour::green, palette), 6, 2, colour(Colour::green, palette, 0.15)};
    case ChangeWords::Tone::worsening:
        return ChangeMarkLook{
            change->text, true, colour(Colour::red, palette), 6, 2, colour(Colour::red, palette, 0.14)};
    case ChangeWords::Tone::neutral:
        break;
    }
    // A neutral change has no capsule and no side padding, but keeps the vertical padding of 2
    // that the capsules have.
    return ChangeMarkLook{change->text, false, colour(Colour::secondary, palette), 0, 2, std::nullopt};
}

QColor buttonFill(ButtonKind kind, bool pressed, bool hovered, const QPalette& palette)
{
    if (kind == ButtonKind::primary) {
        using State = FilledButtonLook::State;
        return FilledButtonLook::of(colour(Colour::accent, palette), pressed   ? State::pressed
                                                                     : hovered ? State::hovered
                                                                               : State::normal)
            .face;
    }
    // Over the primary level's 0.85 these come to alphas of about 0.12 pressed, 0.09 hovered and
    // 0.07 at rest.
    return colour(Colour::primary, palette, pressed ? 0.14 : hovered ? 0.11 : 0.08);
}

QColor buttonLabelColour(ButtonKind kind, const QPalette& palette)
{
    // No state is passed, so the label keeps one colour while buttonFill() changes the face under
    // it.
    return kind == ButtonKind::primary ? FilledButtonLook::of(colour(Colour::accent, palette)).text
                                       : colour(Colour::primary, palette);
}

double buttonOpacity(bool enabled)
{
    return enabled ? 1.0 : 0.45;
}

const Spinner::Look& spinnerLook()
{
    // The ink is a palette role with an alpha, not a finished colour, so this one static serves
    // light and dark alike. The sizes, timing and fade match those written out in PopoverSpinner.
    static const Spinner::Look look{.side = 18,
                                    .stepMs = 100,
                                    .innerRadius = 4,
                                    .outerRadius = 8,
                                    .ink = QPalette::Text,
                                    .inkAlpha = secondaryAlpha,
                                    .newestOpacity = 1.0,
                                    .fadePerStep = 0.11};
    return look;
}

QString countText(qint64 count, const QLocale& locale)
{
    QLocale grouped = locale;
    // Some locales, the C locale among them, leave out group separators. Only that option is
    // cleared, and on a copy, so the caller's other number options still hold.
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(count);
}

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    // A radius of 14 on a 40 by 20 rectangle becomes 10, which gives a capsule.
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}

QRectF insideStroke(const QRectF& rect, double lineWidth)
{
    // A pen is centred on its path, so without the inset half the line would fall outside. A width
    // of 1 moves an edge from 0 to 0.5.
    const double half = lineWidth / 2;
    return rect.adjusted(half, half, -half, -half);
}

namespace {
// Empty means that the system's zone is followed. timeZone() and setTimeZone() share this one
// value, and a zone once pinned stays until another replaces it.
std::optional<QTimeZone>& pinnedZone()
{
    static std::optional<QTimeZone> zone;
    return zone;
}
} // namespace

QTimeZone timeZone()
{
    return pinnedZone().value_or(QTimeZone::systemTimeZone());
}

void setTimeZone(const QTimeZone& zone)
{
    pinnedZone() = zone;
}

QString mnemonicSafe(const QString& text)
{
    QString doubled = text;
    // Qt takes a single ampersand as a shortcut marker and shows a doubled one as itself: "R&D"
    // becomes "R&&D" and reads as "R&D".
    doubled.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return doubled;
}

QString tooltip(const QString& text)
{
    return ToolTipText::fromPlainText(text);
}

} // namespace pelorin::PopoverStyle
