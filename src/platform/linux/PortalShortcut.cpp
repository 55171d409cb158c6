/*
 * Carries portal shortcuts between D-Bus messages and Qt values. The stream operators write and
 * read one shortcut as a structure, and registerTypes makes Qt use them for values in messages.
 * Data that comes in passes through listFrom, which checks its shape before demarshalling, and
 * find then picks one entry by id.
 */
#include "platform/linux/PortalShortcut.h"

#include <QDBusMetaType>

namespace pelorin {

void PortalShortcut::registerTypes()
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

std::optional<QList<PortalShortcut>> PortalShortcut::listFrom(const QVariant& value)
{
    // A value that already holds the C++ list needs no demarshalling.
    if (value.metaType() == QMetaType::fromType<QList<PortalShortcut>>()) {
        return value.value<QList<PortalShortcut>>();
    }
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) {
        return std::nullopt;
    }
    // Read only what has the shape: demarshalling trusts the type it is asked for.
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1StringView("a(sa{sv})")) {
        return std::nullopt;
    }
    QList<PortalShortcut> shortcuts;
    argument >> shortcuts;
    return shortcuts;
}

std::optional<PortalShortcut> PortalShortcut::find(const QList<PortalShortcut>& shortcuts, const QString& id)
{
    // If an id occurs twice, the first entry wins.
    for (const PortalShortcut& shortcut : shortcuts) {
        if (shortcut.id == id) {
            return shortcut;
        }
    }
    return std::nullopt;
}

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    // The fields must be read in the order they were written: id, then properties.
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace pelorin
