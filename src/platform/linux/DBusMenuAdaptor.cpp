#include "platform/linux/DBusMenuAdaptor.h"

#include "platform/linux/DBusMenuExporter.h"

namespace pelorin {

DBusMenuAdaptor::DBusMenuAdaptor(DBusMenuExporter* menu) : QDBusAbstractAdaptor(menu), m_menu(menu) {}

uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                DBusMenuLayoutItem& layout)
{
    layout = m_menu->layout(parentId, recursionDepth, propertyNames);
    return 1; // the layout never changes
}

QList<DBusMenuItemProperties> DBusMenuAdaptor::GetGroupProperties(const QList<int>& ids,
                                                                  const QStringList& propertyNames)
{
    QList<DBusMenuItemProperties> result;
    for (const int id : ids) {
        if (m_menu->contains(id)) {
            result.append({id, m_menu->properties(id, propertyNames)});
        }
    }
    return result;
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString& name)
{
    return QDBusVariant(m_menu->properties(id, {name}).value(name));
}

void DBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint)
{
    m_menu->event(id, eventId);
}

QList<int> DBusMenuAdaptor::EventGroup(const QList<DBusMenuEvent>& events)
{
    QList<int> errors;
    for (const DBusMenuEvent& event : events) {
        if (m_menu->contains(event.id)) {
            m_menu->event(event.id, event.eventId);
        } else {
            errors.append(event.id);
        }
    }
    return errors;
}

bool DBusMenuAdaptor::AboutToShow(int)
{
    return false;
}

QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
{
    for (const int id : ids) {
        if (!m_menu->contains(id)) {
            idErrors.append(id);
        }
    }
    return {};
}

} // namespace pelorin
