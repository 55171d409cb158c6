#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QVariantMap>

namespace pelorin {

// One entry of an exported menu with its children (D-Bus type "(ia{sv}av)", each child a variant
// holding the same structure).
struct DBusMenuLayoutItem
{
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
    // No equality: the type is recursive.
};

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item);

} // namespace pelorin

Q_DECLARE_METATYPE(pelorin::DBusMenuLayoutItem)
