#include "platform/PanelAppearance.h"

#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace pelorin::PanelAppearance {

namespace {

// The normal text colour of the window colour set, the one Plasma's panels are drawn in.
std::optional<QString> windowForeground(const QString& path)
{
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const QSettings file(path, QSettings::IniFormat);
    const QVariant value = file.value(QStringLiteral("Colors:Window/ForegroundNormal"));
    if (!value.isValid()) {
        return std::nullopt;
    }
    // An ini value with commas reads as a list.
    return value.toStringList().join(QLatin1Char(','));
}

std::optional<QString> plasmaForeground()
{
    const QSettings plasmarc(QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("plasmarc")),
                             QSettings::IniFormat);
    const QString theme = plasmarc.value(QStringLiteral("Theme/name"), QStringLiteral("default")).toString();
    // A Plasma style with colours of its own keeps them in its "colors" file; the others (the
    // default one among them) follow the colour scheme.
    if (!theme.isEmpty() && !theme.contains(QLatin1Char('/')) && !theme.startsWith(QLatin1Char('.'))) {
        const QString colours =
            QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                   QStringLiteral("plasma/desktoptheme/") + theme + QStringLiteral("/colors"));
        if (!colours.isEmpty()) {
            return windowForeground(colours);
        }
    }
    return windowForeground(
        QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals")));
}

} // namespace

std::optional<QColor> textColour()
{
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    const bool plasma = desktop.toUpper().split(QLatin1Char(':')).contains(QLatin1String("KDE"));
    return textColourFor(desktop, plasma ? plasmaForeground() : std::nullopt);
}

} // namespace pelorin::PanelAppearance
