#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace pelorin::test {

// A stand-in for the desktop's notification service, on its own connection to the session bus of
// the test process: it takes the service's well-known name, records every call, answers with the
// capabilities a test chooses and sends the service's signals when a test says so. Tests that use
// it share one lock on the name (or run on a bus of their own).
class FakeNotificationServer final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct NotifyCall
    {
        QString appName;
        uint replacesID = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        // The id this server answered with.
        uint id = 0;
    };

    explicit FakeNotificationServer(QStringList capabilities = {QStringLiteral("actions"), QStringLiteral("body")});
    ~FakeNotificationServer() override;

    // Takes the service's name on a fresh connection; false when the name could not be had.
    bool claim();
    // Gives the name up and leaves the bus.
    void dropName();
    // Leaves and comes back on a new connection, counting ids from 1 again, as a restarted service.
    bool restart();
    bool holdsName() const { return m_connected; }
    QString uniqueName() const;

    void setCapabilities(const QStringList& capabilities) { m_capabilities = capabilities; }
    // From now on Notify answers with this D-Bus error (and a text of `refusalText`), or normally again
    // when empty.
    void setNotifyError(const QString& errorName) { m_notifyError = errorName; }
    static inline const QString refusalText = QStringLiteral("upstream said: the body was <b>Body</b>");
    const QList<NotifyCall>& notifyCalls() const { return m_notifyCalls; }
    int capabilityCalls() const { return m_capabilityCalls; }
    const QList<uint>& closeCalls() const { return m_closeCalls; }

    // The service's signals, sent from its own connection; each returns once the bus has them.
    void invokeAction(uint id, const QString& actionKey);
    void closeNotification(uint id, uint reason = 2);
    // The same signals sent by another client of the bus.
    void impostorInvokeAction(uint id, const QString& actionKey);

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesID, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

private:
    static void sendAndFlush(QDBusConnection& connection, const QDBusMessage& message);

    QStringList m_capabilities;
    QString m_notifyError;
    QString m_connectionName;
    QString m_impostorName;
    bool m_connected = false;
    uint m_nextID = 1;
    int m_capabilityCalls = 0;
    QList<NotifyCall> m_notifyCalls;
    QList<uint> m_closeCalls;
};

} // namespace pelorin::test
