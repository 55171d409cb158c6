/*
 * Answers a panel's D-Bus menu calls by forwarding them to the DBusMenuExporter it is attached to,
 * which supplies the items. The menu is fixed, so the revision is constant and no call reports a
 * needed refresh. The property and group calls check ids with contains() first, while GetLayout
 * and Event leave them to the exporter.
 */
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
        // Unknown ids are left out, so the result can be shorter than the request.
        if (m_menu->contains(id)) {
            result.append({id, m_menu->properties(id, propertyNames)});
        }
    }
    return result;
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString& name, const QDBusMessage& message)
{
    // A null variant cannot be sent: without the error the caller would get no answer at all.
    const QVariantMap found = m_menu->contains(id) ? m_menu->properties(id, {name}) : QVariantMap();
    if (!found.contains(name)) {
        const QString text = m_menu->contains(id) ? QStringLiteral("Menu item %1 has no property %2").arg(id).arg(name)
                                                  : QStringLiteral("No menu item %1").arg(id);
        // Marks the call as answered by hand, so QtDBus does not send the empty return value after
        // the error.
        message.setDelayedReply(true);
        m_menu->connection().send(message.createErrorReply(QDBusError::InvalidArgs, text));
        return {};
    }
    return QDBusVariant(found.value(name));
}

void DBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint)
{
    m_menu->itemEvent(id, eventId);
}

QList<int> DBusMenuAdaptor::EventGroup(const QList<DBusMenuEvent>& events)
{
    QList<int> errors;
    for (const DBusMenuEvent& event : events) {
        if (m_menu->contains(event.id)) {
            m_menu->itemEvent(event.id, event.eventId);
        } else {
            // Collected rather than failing the call, so the remaining events still run.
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
    // No item needs its layout fetched again; unknown ids travel back separately in idErrors.
    return {};
}

} // namespace pelorin
