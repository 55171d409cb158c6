/*
 * Declares the D-Bus face of an exported menu: QtDBus turns the public slots into methods, the
 * signals into bus signals and the declared properties into readable bus properties. The adaptor
 * holds no menu data, just a pointer to the exporter it is attached to. The structure types in the
 * signatures must be registered with QtDBus before a call can carry them, which
 * DBusMenuExporter::registerTypes does.
 */
#pragma once

#include "platform/linux/DBusMenuEvent.h"
#include "platform/linux/DBusMenuItemKeys.h"
#include "platform/linux/DBusMenuItemProperties.h"
#include "platform/linux/DBusMenuLayoutItem.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusVariant>

namespace pelorin {

class DBusMenuExporter;

// "com.canonical.dbusmenu" on a DBusMenuExporter. GetProperty of an item or property the menu does
// not have is answered with an error at once.
class DBusMenuAdaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit DBusMenuAdaptor(DBusMenuExporter* menu);

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public Q_SLOTS:
    // Replies with two values: the returned uint first, then `layout`, since QtDBus sends
    // non-const reference parameters as further output arguments.
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   pelorin::DBusMenuLayoutItem& layout);
    QList<pelorin::DBusMenuItemProperties> GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    // `message` is not an argument the host sends: QtDBus fills in the incoming call, which an
    // error reply needs.
    QDBusVariant GetProperty(int id, const QString& name, const QDBusMessage& message);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const QList<pelorin::DBusMenuEvent>& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

Q_SIGNALS:
    void ItemsPropertiesUpdated(const QList<pelorin::DBusMenuItemProperties>& updatedProps,
                                const QList<pelorin::DBusMenuItemKeys>& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    DBusMenuExporter* m_menu;
};

} // namespace pelorin
