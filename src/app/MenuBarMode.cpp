/*
 * Modes and stored names are matched by position in two parallel lists, so a new mode goes into
 * both at the same index.
 */
#include "app/MenuBarMode.h"

namespace pelorin::menuBarMode {

const QList<MenuBarMode>& all()
{
    static const QList<MenuBarMode> modes = {MenuBarMode::live, MenuBarMode::objective, MenuBarMode::projects};
    return modes;
}

const QStringList& rawValues()
{
    static const QStringList names = {QStringLiteral("live"), QStringLiteral("objective"), QStringLiteral("projects")};
    return names;
}

QString rawValue(MenuBarMode mode)
{
    return rawValues().at(all().indexOf(mode));
}

MenuBarMode fromRawValue(const QString& raw)
{
    // The match is case-sensitive; an unknown name gives -1, which must not reach at().
    const qsizetype index = rawValues().indexOf(raw);
    return index < 0 ? MenuBarMode::live : all().at(index);
}

} // namespace pelorin::menuBarMode
