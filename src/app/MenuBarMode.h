#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace pelorin {

// What the status item shows. The raw names are the texts stored in the settings.
enum class MenuBarMode
{
    live,      // visitors online now and the minute bars
    objective, // the objective figure of the first project
    projects,  // up to three project badges with their figures
};

namespace menuBarMode {

// Every mode, in the order the settings list them.
const QList<MenuBarMode>& all();
// The raw names of all(), in the same order: the one list of stored names.
const QStringList& rawValues();
QString rawValue(MenuBarMode mode);
// A text that names no mode reads as live.
MenuBarMode fromRawValue(const QString& raw);

} // namespace menuBarMode
} // namespace pelorin
