#pragma once

#include "platform/ToolTipText.h"
#include "shared/ChangeWords.h"
#include "shared/Spinner.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPalette>
#include <QRectF>
#include <QString>
#include <QTimeZone>
#include <optional>

class QLabel;
class QAbstractButton;

namespace pelorin {

// The popover's shared look: its six fonts, its semantic colours over the palette, and the small style
// decisions of the blocks, kept as pure functions so tests can read them without painting.
namespace PopoverStyle {

// Fonts, made once per process on first use. Sizes are device-independent pixels.
const QFont& hero();   // 28 semibold: the Now card's online figure
const QFont& title();  // 13 semibold: header name, drill titles, card titles
const QFont& body();   // 13 regular: panel texts and empty notes
const QFont& figure(); // 13 semibold: a project's figure, today's figures
const QFont& detail(); // 11 regular: secondary lines
const QFont& label();  // 11 semibold: section headings and small labels

// The system font at a pixel size and weight, for the few one-off sizes of the sections.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

// Semantic colours. The label levels are the palette's text colour at fixed alphas, so they follow the
// light or dark palette; the accent is the palette's highlight.
enum class Colour
{
    primary,
    secondary,
    tertiary,
    quaternary,
    accent,
    green,
    orange,
    red,
    white,
};

// Alphas of the label levels over the palette's text colour.
inline constexpr double primaryAlpha = 0.85;
inline constexpr double secondaryAlpha = 0.50;
inline constexpr double tertiaryAlpha = 0.26;
inline constexpr double quaternaryAlpha = 0.10;

// Dark is judged from the window colour, so a dark theme without a dark flag still counts.
bool isDark(const QPalette& palette);

// The palette of the platform's standard buttons ("Try again") on the popover: in the dark
// appearance their face, bevel and label are made from the popover's window and text colours, as a
// desktop may hand over a dark window with a light theme's buttons; in the light one, unchanged.
// Only the roles it sets are marked as set, so a widget given it keeps inheriting the others.
QPalette standardButtonPalette(const QPalette& popover);

// The colour at the given opacity: "primary at 0.08" is the text colour at alpha 0.85 × 0.08.
QColor colour(Colour which, const QPalette& palette, double opacity = 1.0);
// Green, orange and red: what tells of a success or a warning.
bool isStatus(Colour which);
// The colour of text in `which` on `behind`. A status colour (green, orange, red: a success or a
// warning) is deepened or lightened in its own hue only as far as it takes to read at 4.5:1 there;
// the others are as colour() gives them. Dots, symbols and washes take colour() itself.
QColor textColour(Colour which, const QPalette& palette, const QColor& behind);
QColor withOpacity(QColor colour, double opacity);

// Card: one or two fills and a border, all on the same rounded shape.
struct CardLook
{
    QColor base;
    std::optional<QColor> tintFill;
    QColor border;
    bool operator==(const CardLook&) const = default;
};
CardLook cardLook(const QPalette& palette, const std::optional<QColor>& tint);

// Change mark: the text, weight, colour, padding and capsule for one change.
struct ChangeMarkLook
{
    QString text;
    bool semibold = false;
    QColor colour;
    double horizontalPadding = 0;
    double verticalPadding = 0;
    std::optional<QColor> capsule;
    bool operator==(const ChangeMarkLook&) const = default;
};
ChangeMarkLook changeMarkLook(const std::optional<ChangeWords>& change, const QPalette& palette);

enum class ButtonKind
{
    primary,
    secondary,
};
// Pressed wins over hover; the fill does not depend on the enabled state (the opacity does). A primary
// button is filled with the accent, darkened where its white label would not read (FilledButtonLook).
QColor buttonFill(ButtonKind kind, bool pressed, bool hovered, const QPalette& palette);
QColor buttonLabelColour(ButtonKind kind, const QPalette& palette);
double buttonOpacity(bool enabled);

// The loading spinner: 18 pixels, the secondary label colour.
const Spinner::Look& spinnerLook();

// A count with the locale's grouping ("1,234").
QString countText(qint64 count, const QLocale& locale = QLocale());

// The rounded shape every block uses: circular corners, clamped to half the shorter side.
QPainterPath roundedRect(const QRectF& rect, double radius);
// A border stroked inside the shape's edge: the rectangle inset by half the line width.
QRectF insideStroke(const QRectF& rect, double lineWidth);

// The zone times are shown in: the system's, unless a test or the screenshot script pins one. The
// locale is QLocale()'s default, which they pin with QLocale::setDefault.
QTimeZone timeZone();
void setTimeZone(const QTimeZone& zone);

// Service text for a button or menu item: "&" doubled so it never becomes a mnemonic.
QString mnemonicSafe(const QString& text);
// Service text for a tooltip: never read as markup, one sentence to a line.
QString tooltip(const QString& text);
inline constexpr int tooltipWidth = ToolTipText::wrapWidth;

} // namespace PopoverStyle
} // namespace pelorin
