/*
 * Plays the desktop's notification service on the session bus: it records what clients send, hands
 * out ids and sends the signals that a click or a closed notification would cause. claim()
 * connects, exports the object and takes the service name; dropName() undoes all three, which lets
 * restart() act as a server that went away and came back. Signals leave on the claimed connection,
 * so they need a successful claim() first, except those of the impostor, which has a connection of
 * its own.
 */
#include "support/FakeNotificationServer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace pelorin::test {

namespace {
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

// The counter is shared by both kinds and all instances, so no name comes up twice and
// connectToBus() opens a new connection each time. A first server ends in "server-1", an impostor
// after it in "impostor-2".
QString nextConnectionName(const char* kind)
{
    static int counter = 0;
    return QStringLiteral("pelorin-fake-notifications-%1-%2").arg(QString::fromLatin1(kind)).arg(++counter);
}
} // namespace

FakeNotificationServer::FakeNotificationServer(QStringList capabilities) : m_capabilities(std::move(capabilities)) {}

FakeNotificationServer::~FakeNotificationServer()
{
    dropName();
    if (!m_impostorName.isEmpty()) {
        QDBusConnection::disconnectFromBus(m_impostorName);
    }
}

bool FakeNotificationServer::claim()
{
    // Lets claim() be called again: the old connection must be closed before its name is
    // overwritten.
    dropName();
    m_connectionName = nextConnectionName("server");
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    if (!connection.isConnected() || !connection.registerObject(objectPath, this, QDBusConnection::ExportAllSlots) ||
        !connection.registerService(serviceName)) {
        // m_connected is still false here, so dropName() would skip this connection and leave it
        // open.
        QDBusConnection::disconnectFromBus(m_connectionName);
        return false;
    }
    m_connected = true;
    // Ids start over as in a new server process, so an id from before a restart can be given out
    // again.
    m_nextID = 1;
    return true;
}

void FakeNotificationServer::dropName()
{
    // The destructor, claim() and restart() all come through here, so dropping twice has to do
    // nothing.
    if (!m_connected) {
        return;
    }
    QDBusConnection connection(m_connectionName);
    connection.unregisterService(serviceName);
    connection.unregisterObject(objectPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_connected = false;
}

bool FakeNotificationServer::restart()
{
    dropName();
    return claim();
}

QString FakeNotificationServer::uniqueName() const
{
    return m_connected ? QDBusConnection(m_connectionName).baseService() : QString();
}

QStringList FakeNotificationServer::GetCapabilities()
{
    ++m_capabilityCalls;
    return m_capabilities;
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesID, const QString& appIcon,
                                    const QString& summary, const QString& body, const QStringList& actions,
                                    const QVariantMap& hints, int expireTimeout)
{
    if (!m_notifyError.isEmpty()) {
        // Once an error reply is sent, QtDBus ignores the slot's return value, so the 0 never
        // reaches the caller. A refused call uses up no id and is not recorded.
        sendErrorReply(m_notifyError, refusalText);
        return 0;
    }
    // A replacement keeps the id it names: replacesID 7 returns 7 and leaves m_nextID alone,
    // whether or not 7 was ever given out.
    const uint id = replacesID != 0 ? replacesID : m_nextID++;
    m_notifyCalls.append(NotifyCall{appName, replacesID, appIcon, summary, body, actions, hints, expireTimeout, id});
    return id;
}

void FakeNotificationServer::CloseNotification(uint id)
{
    m_closeCalls.append(id);
}

QString FakeNotificationServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    vendor = QStringLiteral("Pelorin tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}

void FakeNotificationServer::sendAndFlush(QDBusConnection& connection, const QDBusMessage& message)
{
    connection.send(message);
    // A round trip to the bus on the same connection: the signal has been routed when it returns,
    // so anything sent after it reaches the listeners after it.
    connection.interface()->call(QStringLiteral("GetId"));
}

void FakeNotificationServer::invokeAction(uint id, const QString& actionKey)
{
    QDBusConnection connection(m_connectionName);
    QDBusMessage message = QDBusMessage::createSignal(objectPath, interfaceName, QStringLiteral("ActionInvoked"));
    message << id << actionKey;
    sendAndFlush(connection, message);
}

void FakeNotificationServer::closeNotification(uint id, uint reason)
{
    QDBusConnection connection(m_connectionName);
    QDBusMessage message = QDBusMessage::createSignal(objectPath, interfaceName, QStringLiteral("NotificationClosed"));
    message << id << reason;
    sendAndFlush(connection, message);
}

// Sends the same path, interface and member as invokeAction(), but from a connection that does not
// own the service name. Only the sender tells the two apart.
void FakeNotificationServer::impostorInvokeAction(uint id, const QString& actionKey)
{
    if (m_impostorName.isEmpty()) {
        m_impostorName = nextConnectionName("impostor");
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_impostorName);
    }
    QDBusConnection connection(m_impostorName);
    QDBusMessage message = QDBusMessage::createSignal(objectPath, interfaceName, QStringLiteral("ActionInvoked"));
    message << id << actionKey;
    sendAndFlush(connection, message);
}

} // namespace pelorin::test
