/*
 * Puts a fixed list of entries on the bus as a one-level menu and turns a host's clicks into a Qt
 * signal. The constructor registers the types, attaches the adaptor and exports the object; after
 * that, calls from the bus are answered from the stored entries. Id 0 stands for the root, which
 * has no entry of its own, so the lookups treat it separately.
 */
#include "platform/linux/DBusMenuExporter.h"

#include "platform/linux/DBusMenuAdaptor.h"
#include "platform/linux/StatusNotifierReplyBackPressure.h"

#include <QDBusMetaType>
#include <QEvent>
#include <algorithm>

namespace pelorin {

void DBusMenuExporter::registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuItemProperties>();
        qDBusRegisterMetaType<QList<DBusMenuItemProperties>>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<QList<DBusMenuItemKeys>>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<QList<DBusMenuEvent>>();
        return true;
    }();
    Q_UNUSED(registered);
}

DBusMenuExporter::DBusMenuExporter(QDBusConnection connection, QList<Entry> entries, QObject* parent)
    : QObject(parent), m_connection(std::move(connection)), m_entries(std::move(entries)),
      m_replies(std::make_unique<StatusNotifierReplyBackPressure>(m_connection))
{
    registerTypes();
    new DBusMenuAdaptor(this);
    m_exported = m_connection.registerObject(QString::fromLatin1(path), this);
}

DBusMenuExporter::~DBusMenuExporter()
{
    // A failed registration can mean that another object holds the path on this connection;
    // unregistering then would remove that one.
    if (m_exported) {
        m_connection.unregisterObject(QString::fromLatin1(path));
    }
}

bool DBusMenuExporter::contains(int id) const
{
    return id == 0 || std::any_of(m_entries.cbegin(), m_entries.cend(), [id](const Entry& e) { return e.id == id; });
}

QVariantMap DBusMenuExporter::properties(int id, const QStringList& names) const
{
    QVariantMap all;
    if (id == 0) {
        all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    for (const Entry& entry : m_entries) {
        if (entry.id != id) {
            continue;
        }
        if (entry.label.isEmpty()) {
            all.insert(QStringLiteral("type"), QStringLiteral("separator"));
        } else {
            all.insert(QStringLiteral("label"), entry.label);
            all.insert(QStringLiteral("enabled"), true);
            all.insert(QStringLiteral("visible"), true);
        }
    }
    if (names.isEmpty()) {
        return all;
    }
    // Names the entry does not have are left out: asking a separator for "label" and "type" yields
    // just "type".
    QVariantMap wanted;
    for (const QString& name : names) {
        if (all.contains(name)) {
            wanted.insert(name, all.value(name));
        }
    }
    return wanted;
}

DBusMenuLayoutItem DBusMenuExporter::layout(int parentID, int depth, const QStringList& names) const
{
    DBusMenuLayoutItem item{parentID, properties(parentID, names), {}};
    // Depth 0 asks for the root alone; 1 and -1 alike list every entry, as no entry has children.
    if (parentID == 0 && depth != 0) {
        for (const Entry& entry : m_entries) {
            item.children.append({entry.id, properties(entry.id, names), {}});
        }
    }
    return item;
}

bool DBusMenuExporter::event(QEvent* event)
{
    // QtDBus delivers a call as a MetaCall event, so the base class must run it before answered()
    // is told.
    const bool handled = QObject::event(event);
    if (event->type() == QEvent::MetaCall) {
        m_replies->answered();
    }
    return handled;
}

void DBusMenuExporter::itemEvent(int id, const QString& eventID)
{
    // contains() accepts the root, so id 0 is ruled out separately.
    if (eventID == QLatin1String("clicked") && id != 0 && contains(id)) {
        Q_EMIT triggered(id);
    }
}

} // namespace pelorin
