/*
 * Keeps a list of registered items on its own bus connection and queries them as a host would. A
 * registration arrives through the adaptor, which hands the caller's unique bus name to
 * registerItem(); that stores the item with the bus name it depends on and watches that name, and
 * ownerGone() drops the item when the name loses its owner. The object and the signal
 * subscriptions are in place from construction, while start() and stop() just take and release the
 * service name.
 */
#include "support/FakeStatusNotifierWatcher.h"

#include "support/AsyncTest.h"
#include "support/FakeStatusNotifierWatcherAdaptor.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QUuid>

namespace pelorin::test {

namespace {

// The item may live in this same process, so the event loop has to keep turning while the call is
// pending; a blocking call would keep such an item from answering. The wait's limit is larger than
// the call's own 10000 ms, so that a silent peer ends as an error reply.
QDBusMessage waitForReply(QDBusConnection& connection, const QDBusMessage& call)
{
    QDBusPendingCall pending = connection.asyncCall(call, 10000);
    waitUntil([&] { return pending.isFinished(); }, 15000);
    return pending.reply();
}

} // namespace

FakeStatusNotifierWatcherAdaptor::FakeStatusNotifierWatcherAdaptor(FakeStatusNotifierWatcher* watcher)
    : QDBusAbstractAdaptor(watcher), m_watcher(watcher)
{
    connect(watcher, &FakeStatusNotifierWatcher::itemUnregistered, this,
            &FakeStatusNotifierWatcherAdaptor::StatusNotifierItemUnregistered);
}

QStringList FakeStatusNotifierWatcherAdaptor::registeredItems() const
{
    return m_watcher->registeredItems();
}

// QtDBus fills in the trailing message itself and leaves it out of the D-Bus signature. Its
// service() is the caller's unique bus name, which registerItem() needs when the caller gives just
// a path.
void FakeStatusNotifierWatcherAdaptor::RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message)
{
    m_watcher->registerItem(service, message.service());
    Q_EMIT StatusNotifierItemRegistered(service);
}

void FakeStatusNotifierWatcherAdaptor::RegisterStatusNotifierHost(const QString&)
{
    Q_EMIT StatusNotifierHostRegistered();
}

// connectToBus() returns the existing connection when its name is already in use, hence the UUID.
// m_connection must stay declared before m_owners, whose initializer uses it.
FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(QObject* parent)
    : QObject(parent),
      m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                 QStringLiteral("fake-watcher-") + QUuid::createUuid().toString())),
      m_owners(new QDBusServiceWatcher(QString(), m_connection, QDBusServiceWatcher::WatchForUnregistration, this))
{
    connect(m_owners, &QDBusServiceWatcher::serviceUnregistered, this, &FakeStatusNotifierWatcher::ownerGone);
    // The adaptor is a child of the watcher, which is how QtDBus finds it. registerObject()
    // exports adaptors by default, so this class's own slots and signals stay off the bus.
    new FakeStatusNotifierWatcherAdaptor(this);
    m_connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), this);
    const QStringList itemSignals = {QStringLiteral("NewIcon"), QStringLiteral("NewToolTip"),
                                     QStringLiteral("XAyatanaNewLabel"), QStringLiteral("NewTitle"),
                                     QStringLiteral("NewStatus")};
    for (const QString& name : itemSignals) {
        // No sender is named, so items on any connection are heard. The slot takes just the
        // message and therefore fits signals with differing arguments.
        m_connection.connect(QString(), QStringLiteral("/StatusNotifierItem"),
                             QStringLiteral("org.kde.StatusNotifierItem"), name, this,
                             SLOT(recordSignal(QDBusMessage)));
    }
    m_connection.connect(QString(), QStringLiteral("/StatusNotifierItem"),
                         QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
                         SLOT(recordSignal(QDBusMessage)));
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    stop();
    m_connection.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    // The name must be read before m_connection is replaced. The replacement drops this object's
    // reference, since a bus connection stays open as long as some QDBusConnection refers to it.
    const QString name = m_connection.name();
    m_connection = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

bool FakeStatusNotifierWatcher::start()
{
    if (!m_running) {
        m_running = m_connection.registerService(QString::fromLatin1(service));
    }
    return m_running;
}

// Items, registrations and owner watches survive a stop, so a later start() comes back with the
// items whose owners are still there.
void FakeStatusNotifierWatcher::stop()
{
    if (m_running) {
        m_connection.unregisterService(QString::fromLatin1(service));
        m_running = false;
    }
}

QStringList FakeStatusNotifierWatcher::registeredItems() const
{
    QStringList items;
    for (const auto& [item, sender] : m_items) {
        items.append(item);
    }
    return items;
}

void FakeStatusNotifierWatcher::registerItem(const QString& itemService, const QString& sender)
{
    // An item named by its object path lives on the sender's connection; one named by a bus name, as
    // long as that name has an owner.
    const bool byPath = itemService.startsWith(QLatin1Char('/'));
    // Sender ":1.42" with "/StatusNotifierItem" becomes item ":1.42/StatusNotifierItem", tied to
    // ":1.42"; a bus name is stored unchanged and tied to itself.
    const QString item = byPath ? sender + itemService : itemService;
    const QString busName = byPath ? sender : itemService;
    m_registrations.append(item);
    if (!registeredItems().contains(item)) {
        m_items.append({item, busName});
    }
    // Items can share a bus name, so it is watched once, and the owner check is needed just when a
    // watch is new.
    if (!m_owners->watchedServices().contains(busName)) {
        m_owners->addWatchedService(busName);
        // Gone before the watch began: no signal will tell.
        if (!m_connection.interface()->isServiceRegistered(busName).value()) {
            // Takes the item out again and emits itemUnregistered; itemRegistered is not sent for
            // it.
            ownerGone(busName);
            return;
        }
    }
    Q_EMIT itemRegistered(item);
}

void FakeStatusNotifierWatcher::ownerGone(const QString& busName)
{
    // Ending the watch lets a later registration under the same name add it afresh and repeat the
    // owner check.
    m_owners->removeWatchedService(busName);
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (it->second == busName) {
            // Copied because erase() destroys the entry, and announced after the erase so that a
            // slot reading registeredItems() no longer finds it.
            const QString item = it->first;
            it = m_items.erase(it);
            Q_EMIT itemUnregistered(item);
        } else {
            ++it;
        }
    }
}

void FakeStatusNotifierWatcher::recordSignal(const QDBusMessage& message)
{
    m_signals.append(message.member());
}

QVariant FakeStatusNotifierWatcher::itemProperty(const QString& itemService, const QString& name, const QString& path,
                                                 const QString& interface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        itemService, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = waitForReply(m_connection, call);
    // An error reply can carry arguments too (its text), so the type has to be checked as well as
    // the count.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QDBusMessage FakeStatusNotifierWatcher::callItem(const QString& itemService, const QString& path,
                                                 const QString& interface, const QString& method,
                                                 const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(itemService, path, interface, method);
    call.setArguments(arguments);
    return waitForReply(m_connection, call);
}

QString FakeStatusNotifierWatcher::introspect(const QString& itemService, const QString& path)
{
    const QDBusMessage reply = callItem(itemService, path, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                        QStringLiteral("Introspect"), {});
    return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
}

} // namespace pelorin::test
