/*
 * Lets a menu entry's id travel over D-Bus with a list of property names, written and read as one
 * structure by the two operators.
 */
#pragma once

#include <QDBusArgument>
#include <QMetaType>
#include <QStringList>

namespace pelorin {

// Property names of one menu entry that were removed (D-Bus type "(ias)").
struct DBusMenuItemKeys
{
    int id = 0;
    QStringList names;

    bool operator==(const DBusMenuItemKeys&) const = default;
};

inline QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& item)
{
    argument.beginStructure();
    argument << item.id << item.names;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& item)
{
    argument.beginStructure();
    // Reads in the order written: the id first, then the names, as the type "(ias)" demands.
    argument >> item.id >> item.names;
    argument.endStructure();
    return argument;
}

} // namespace pelorin

Q_DECLARE_METATYPE(pelorin::DBusMenuItemKeys)
