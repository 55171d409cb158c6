/*
 * Carries one menu event over D-Bus: the two operators write and read it as a single structure,
 * field by field.
 */
#pragma once

#include <QDBusArgument>
#include <QDBusVariant>
#include <QMetaType>
#include <QString>

namespace pelorin {

// One event a menu host reports (D-Bus type "(isvu)").
struct DBusMenuEvent
{
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

inline QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event)
{
    argument.beginStructure();
    // D-Bus structures have no field names, so this order must match the writing operator and the
    // "(isvu)" signature.
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

} // namespace pelorin

Q_DECLARE_METATYPE(pelorin::DBusMenuEvent)
