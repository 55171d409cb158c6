/*
 * Picks a panel text colour from the desktop's name list: Plasma's own foreground when it parses,
 * a fixed light grey on GNOME, and otherwise nothing, which leaves the choice to the caller.
 */
#include "platform/PanelAppearance.h"

#include <QStringList>

namespace pelorin::PanelAppearance {

namespace {

std::optional<QColor> parseColour(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('#'))) {
        const QColor colour = QColor::fromString(trimmed);
        return colour.isValid() ? std::optional<QColor>(colour) : std::nullopt;
    }
    const QStringList parts = trimmed.split(QLatin1Char(','));
    if (parts.size() != 3 && parts.size() != 4) {
        return std::nullopt;
    }
    int channels[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        channels[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok || channels[i] < 0 || channels[i] > 255) {
            return std::nullopt;
        }
    }
    // A fourth part is accepted but not read, so "10,20,30,128" gives an opaque 10,20,30.
    return QColor(channels[0], channels[1], channels[2]);
}

} // namespace

std::optional<QColor> textColourFor(const QString& desktop, const std::optional<QString>& plasmaForeground)
{
    const QStringList names = desktop.toUpper().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (names.contains(QLatin1String("KDE"))) {
        return plasmaForeground ? parseColour(*plasmaForeground) : std::nullopt;
    }
    // Names are compared whole and in upper case: "ubuntu:GNOME" matches, while
    // "GNOME-Classic:GNOME" holds both names and gets no colour.
    if (names.contains(QLatin1String("GNOME")) && !names.contains(QLatin1String("GNOME-CLASSIC"))) {
        return QColor(0xF2, 0xF2, 0xF2);
    }
    return std::nullopt;
}

} // namespace pelorin::PanelAppearance
