/*
 * Pairs a menu entry's id with its property map for D-Bus, with one operator to write the
 * structure and one to read it back.
 */
#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QVariantMap>

namespace pelorin {

// The properties of one menu entry (D-Bus type "(ia{sv})").
struct DBusMenuItemProperties
{
    int id = 0;
    QVariantMap properties;

    // Equal means the same id and the same keys with equal values; insertion order does not
    // matter, as the map sorts its keys.
    bool operator==(const DBusMenuItemProperties&) const = default;
};

inline QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

} // namespace pelorin

Q_DECLARE_METATYPE(pelorin::DBusMenuItemProperties)
