/*
 * Tells whether a secret store can be had on the session bus by asking the bus daemon for names,
 * without calling a store itself. isAvailable looks through the running names first and asks for
 * the activatable ones only when none matches, so a store that has not started yet still counts.
 */
#include "platform/SecretStoreProbe.h"

#include <QCoroDBus>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>

namespace pelorin {

namespace {

// The Secret Service, and the wallets that the keyring library uses on KDE desktops.
const QStringList secretStoreNames = {
    QStringLiteral("org.freedesktop.secrets"),
    QStringLiteral("org.kde.kwalletd6"),
    QStringLiteral("org.kde.kwalletd5"),
};

QDBusMessage busCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}

// Both parameters are taken by value because the coroutine suspends at co_await and must not
// depend on the caller's arguments afterwards.
QCoro::Task<QStringList> namesFrom(QDBusConnection bus, QString method)
{
    QDBusPendingCall pending = bus.asyncCall(busCall(method));
    const QDBusMessage reply = co_await pending;
    // A failed call gives an empty list, so isAvailable treats it like a bus that has no store.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return QStringList();
    }
    co_return reply.arguments().constFirst().toStringList();
}

bool namesAny(const QStringList& names)
{
    for (const QString& name : secretStoreNames) {
        if (names.contains(name)) {
            return true;
        }
    }
    return false;
}

} // namespace

QCoro::Task<bool> SecretStoreProbe::isAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        co_return false;
    }
    const QStringList running = co_await namesFrom(bus, QStringLiteral("ListNames"));
    if (namesAny(running)) {
        co_return true;
    }
    const QStringList activatable = co_await namesFrom(bus, QStringLiteral("ListActivatableNames"));
    co_return namesAny(activatable);
}

} // namespace pelorin
