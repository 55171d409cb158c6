#pragma once

#include "platform/linux/DBusMenuLayoutItem.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <memory>

namespace pelorin {

class StatusNotifierReplyBackPressure;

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
    void itemEvent(int id, const QString& eventID);

    static void registerTypes();

Q_SIGNALS:
    void triggered(int id);

protected:
    // Answers the calls that reach the menu, keeping the replies waiting to be sent small.
    bool event(QEvent* event) override;

private:
    QDBusConnection m_connection;
    QList<Entry> m_entries;
    bool m_exported = false;
    std::unique_ptr<StatusNotifierReplyBackPressure> m_replies;
};

} // namespace pelorin
