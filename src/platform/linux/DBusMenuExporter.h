#pragma once

#include "platform/linux/DBusMenuLayoutItem.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace pelorin {

// A flat menu exported over D-Bus as "com.canonical.dbusmenu" for a status-notifier host to show.
// Entries are fixed once exported; a click on one is reported with its id.
class DBusMenuExporter final : public QObject
{
    Q_OBJECT

public:
    struct Entry
    {
        int id = 0;    // 1 and up; 0 is the root
        QString label; // empty for a separator
    };

    static constexpr const char* path = "/MenuBar";

    DBusMenuExporter(QDBusConnection connection, QList<Entry> entries, QObject* parent = nullptr);
    ~DBusMenuExporter() override;

    bool isExported() const { return m_exported; }
    const QDBusConnection& connection() const { return m_connection; }

    // The D-Bus side, called by the adaptor.
    DBusMenuLayoutItem layout(int parentID, int depth, const QStringList& names) const;
    QVariantMap properties(int id, const QStringList& names) const;
    bool contains(int id) const;
    void event(int id, const QString& eventID);

    static void registerTypes();

Q_SIGNALS:
    void triggered(int id);

private:
    QDBusConnection m_connection;
    QList<Entry> m_entries;
    bool m_exported = false;
};

} // namespace pelorin
