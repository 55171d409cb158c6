#pragma once

#include "shared/Spinner.h"

#include <QColor>
#include <QFont>
#include <QPalette>

class QPushButton;

namespace pelorin {

// Colours and fonts of the Settings window, all derived from the palette and the application
// font so the window follows the desktop's theme and its dark mode.
namespace SettingsStyle {

// The window colour is dark: the palette is a dark theme.
bool isDark(const QPalette& palette);
// Secondary text: the palette's text colour at a fixed alpha.
QColor secondary(const QPalette& palette);
// Hairlines between rows and around groups.
QColor separator(const QPalette& palette);
// The background of a group of rows, a step off the window colour.
QColor groupBackground(const QPalette& palette);
// The user's accent colour.
QColor accent(const QPalette& palette);
// Warnings: an orange that reads at 4.5:1 on a group of rows, light or dark.
QColor warning(const QPalette& palette);
// Success marks ("Signed in"): a green that reads as the warning's orange does.
QColor success(const QPalette& palette);

// Small text under controls.
QFont caption(const QFont& base);
// Slightly larger than the caption: the browser sign-in prompt.
QFont callout(const QFont& base);
// Section headers above the groups.
QFont sectionHeader(const QFont& base);

// Marks a button whose action cannot be taken back (signing out): its title in red.
void makeDestructive(QPushButton* button);

// The progress spinner: 16 pixels in the window text colour.
const Spinner::Look& spinnerLook();

} // namespace SettingsStyle
} // namespace pelorin
