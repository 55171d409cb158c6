/*
 * Gives the watcher object its D-Bus interface: QtDBus builds the introspection data from the
 * properties, slots and signals declared here, so renaming one changes what clients see, while the
 * state itself stays in the watcher.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QStringList>

namespace pelorin::test {

class FakeStatusNotifierWatcher;

class FakeStatusNotifierWatcherAdaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit FakeStatusNotifierWatcherAdaptor(FakeStatusNotifierWatcher* watcher);

    QStringList registeredItems() const;
    // Constant, so a client that asks finds a host without one having registered.
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message);
    void RegisterStatusNotifierHost(const QString& service);

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    // Not owned: the watcher is this adaptor's QObject parent and deletes it.
    FakeStatusNotifierWatcher* m_watcher;
};

} // namespace pelorin::test
