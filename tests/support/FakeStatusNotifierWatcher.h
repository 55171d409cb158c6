#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <utility>

namespace pelorin::test {

// A stand-in "org.kde.StatusNotifierWatcher" on the session bus, on a connection of its own so that
// an item in the same process talks to it through the bus like to a real one. Its interface is
// introspected like a real watcher's (Qt ignores a watcher it cannot introspect). As a real watcher
// does, it drops an item (and says so) when the bus connection that registered it goes away. It
// also reads the items' properties and logs the signals they send, as a host would.
class FakeStatusNotifierWatcher final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* service = "org.kde.StatusNotifierWatcher";

    explicit FakeStatusNotifierWatcher(QObject* parent = nullptr);
    ~FakeStatusNotifierWatcher() override;

    // Claims the watcher's name (false when another process holds it), and gives it up.
    bool start();
    void stop();
    bool isRunning() const { return m_running; }

    // Bus names (or "sender/path") registered so far, in order, repeats included.
    QStringList registrations() const { return m_registrations; }
    // The items registered now, in order of their first registration.
    QStringList registeredItems() const;

    // Signals the items sent on /StatusNotifierItem and /MenuBar, by member name, in order.
    QStringList signalLog() const { return m_signals; }
    void clearSignalLog() { m_signals.clear(); }

    // Reads a property of the item `itemService` (event loop runs, bounded); an invalid QVariant on failure.
    QVariant itemProperty(const QString& itemService, const QString& name,
                          const QString& path = QStringLiteral("/StatusNotifierItem"),
                          const QString& interface = QStringLiteral("org.kde.StatusNotifierItem"));
    // Calls a method and waits for its reply (event loop runs, bounded).
    QDBusMessage callItem(const QString& itemService, const QString& path, const QString& interface,
                          const QString& method, const QVariantList& arguments);
    // The introspection XML of an object.
    QString introspect(const QString& itemService, const QString& path);

    QDBusConnection connection() const { return m_connection; }

    // Called by the adaptor.
    void registerItem(const QString& service, const QString& sender);

Q_SIGNALS:
    void itemRegistered(const QString& service);
    void itemUnregistered(const QString& service);

private Q_SLOTS:
    void recordSignal(const QDBusMessage& message);

private:
    void ownerGone(const QString& busName);

    QDBusConnection m_connection;
    QDBusServiceWatcher* m_owners;
    bool m_running = false;
    QStringList m_registrations;
    // The items registered now, each with the bus name whose owner it lives as long as.
    QList<std::pair<QString, QString>> m_items;
    QStringList m_signals;
};

} // namespace pelorin::test
