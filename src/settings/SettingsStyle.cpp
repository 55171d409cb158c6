/*
 * Derives the colours and fonts of the settings from the palette or font passed in. isDark picks
 * between light and dark variants, and warning and success are then adjusted against
 * groupBackground. Colours are worked out on each call and not stored, so a widget that keeps one
 * must ask again when its palette changes, as SettingsCaption does.
 */
#include "settings/SettingsStyle.h"

#include "shared/FilledButtonLook.h"

#include <QPushButton>

namespace pelorin::SettingsStyle {

namespace {

QColor withAlpha(QColor colour, double alpha)
{
    // Replaces any alpha the colour had, rather than scaling it.
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

} // namespace

bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor secondary(const QPalette& palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.62);
}

QColor separator(const QPalette& palette)
{
    return withAlpha(palette.color(QPalette::WindowText), isDark(palette) ? 0.14 : 0.10);
}

QColor groupBackground(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Window);
    // lighter scales the brightness by a percentage: a dark 40 becomes 50, a light 240 about 250.
    return isDark(palette) ? window.lighter(125) : window.lighter(104);
}

QColor accent(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

namespace {

// `colour`, deepened or lightened in its own hue only as far as it takes to read at 4.5:1 on the
// group of rows it stands in.
QColor readable(const QColor& colour, const QPalette& palette)
{
    return FilledButtonLook::readableLabel(colour, {groupBackground(palette)});
}

} // namespace

QColor warning(const QPalette& palette)
{
    return readable(isDark(palette) ? QColor(255, 159, 10) : QColor(196, 96, 0), palette);
}

QColor success(const QPalette& palette)
{
    return readable(isDark(palette) ? QColor(48, 209, 88) : QColor(30, 140, 60), palette);
}

QFont caption(const QFont& base)
{
    QFont font = base;
    // A pixel size replaces whatever size the base had; its family stays.
    font.setPixelSize(11);
    return font;
}

QFont callout(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

QFont sectionHeader(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

void makeDestructive(QPushButton* button)
{
    QPalette pal = button->palette();
    // Set for all colour groups, with the shade picked from the button's palette at the time of
    // this call.
    pal.setColor(QPalette::ButtonText, isDark(pal) ? QColor(255, 105, 97) : QColor(200, 40, 30));
    button->setPalette(pal);
}

const Spinner::Look& spinnerLook()
{
    constexpr int side = 16;
    constexpr double outer = side / 2.0 - 1;
    // Built once and shared, so the returned reference stays valid. The ink is a palette role, not
    // a colour, so the look is not tied to one theme. The radii come to 3.15 and 7, as in
    // SettingsSpinner at 16 pixels.
    static const Spinner::Look look{.side = side,
                                    .stepMs = 90,
                                    .innerRadius = outer * 0.45,
                                    .outerRadius = outer,
                                    .ink = QPalette::WindowText,
                                    .inkAlpha = 1.0,
                                    .newestOpacity = 0.85,
                                    .fadePerStep = 0.09};
    return look;
}

} // namespace pelorin::SettingsStyle
