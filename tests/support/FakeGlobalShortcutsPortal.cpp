/*
 * Plays the desktop portal's global shortcuts service on a real session bus, so a client talks
 * D-Bus to it as it would to a desktop. claim() has to come first: it opens the connection that
 * later calls look up by m_connectionName. The slots record each call and pass a code and results
 * to answer(), which returns the request's path and sends, delays or holds the matching Response.
 * Bound shortcuts go into m_kept, from which keptShortcuts() builds the lists for ListShortcuts
 * and ShortcutsChanged. Tests cause the desktop's own signals through activate(), changeKeys() and
 * sendSignal().
 */
#include "support/FakeGlobalShortcutsPortal.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <utility>

namespace pelorin::test {

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The portal's session object: its one method ends the session.
class FakePortalSession final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

public:
    // The portal is also the QObject parent and frees its sessions when it goes. Close() only
    // records the path, so the object of a closed session stays exported until then.
    FakePortalSession(FakeGlobalShortcutsPortal* portal, QString path)
        : QObject(portal), m_portal(portal), m_path(std::move(path))
    {}

public Q_SLOTS:
    void Close() { m_portal->recordClose(m_path); }

private:
    FakeGlobalShortcutsPortal* m_portal;
    QString m_path;
};

// What a portal exports when its desktop implements no global shortcuts: other interfaces only.
class FakePortalSettings final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
    Q_PROPERTY(uint version READ version)

public:
    using QObject::QObject;
    uint version() const { return 1; }
};

} // namespace

// D-Bus structures carry positions, not names, so the members must be written in the order in
// which operator>> reads them.
QDBusArgument& operator<<(QDBusArgument& argument, const FakePortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, FakePortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// Name first, then path: swapping them would change the signature from "(so)" to "(os)".
QDBusArgument& operator<<(QDBusArgument& argument, const FakeNamedPath& value)
{
    argument.beginStructure();
    argument << value.name << value.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, FakeNamedPath& value)
{
    argument.beginStructure();
    argument >> value.name >> value.path;
    argument.endStructure();
    return argument;
}

FakeGlobalShortcutsPortal::FakeGlobalShortcutsPortal(Offer offer) : m_offer(offer)
{
    // Has to happen before the object is exported or a message is built: QtDBus can only marshal
    // custom types, and only export slots that use them, once they are registered.
    qDBusRegisterMetaType<FakePortalShortcut>();
    qDBusRegisterMetaType<QList<FakePortalShortcut>>();
    qDBusRegisterMetaType<FakeStringMap>();
    qDBusRegisterMetaType<FakeNamedPath>();
}

FakeGlobalShortcutsPortal::~FakeGlobalShortcutsPortal()
{
    if (!m_connectionName.isEmpty()) {
        QDBusConnection connection(m_connectionName);
        connection.unregisterService(serviceName);
        // Qt keeps the connection under its name, so letting the local handle go out of scope
        // would not close it.
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
}

bool FakeGlobalShortcutsPortal::claim()
{
    // connectToBus() returns the existing connection when a name is already in use. A new name
    // gives the portal a connection, and so a unique bus name, apart from the client's.
    m_connectionName = QStringLiteral("fake-portal-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    if (m_offer == Offer::globalShortcuts) {
        m_exported = this;
    } else {
        m_exported = new FakePortalSettings(this);
    }
    // The object is exported before the name is taken, so a client that sees the service appear
    // finds the object in place. The chain stops at the first step that fails.
    return connection.isConnected() &&
           connection.registerObject(portalPath, m_exported,
                                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
           connection.registerService(serviceName);
}

void FakeGlobalShortcutsPortal::setBindAnswer(uint code, const QString& keys)
{
    m_bindCode = code;
    m_bindKeys = keys;
}

// Builds the path from the caller's unique bus name and its token, so a client can work it out and
// subscribe before its call returns. For a request from ":1.42" with token "abc" it is
// "/org/freedesktop/portal/desktop/request/1_42/abc".
QString FakeGlobalShortcutsPortal::handlePath(const QString& kind, const QDBusMessage& message, const QString& token)
{
    // On a received message, service() is the sender's unique name.
    QString sender = message.service();
    sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return portalPath + QLatin1Char('/') + kind + QLatin1Char('/') + sender + QLatin1Char('/') + token;
}

QDBusObjectPath FakeGlobalShortcutsPortal::answer(const QString& method, const QDBusMessage& call,
                                                  const QVariantMap& options, uint code, const QVariantMap& results)
{
    const QString request =
        handlePath(QStringLiteral("request"), call, options.value(QStringLiteral("handle_token")).toString());
    QDBusMessage response = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                       QStringLiteral("Response"));
    // Arguments set through answerWith() replace the whole list, code included, not just the
    // results.
    response.setArguments(m_answers.value(method, {code, results}));
    // Checked before the timing, so a held method sends nothing whatever m_answerFirst says.
    if (const auto held = m_held.find(method); held != m_held.end()) {
        held->append(response);
    } else if (m_answerFirst) {
        sendAndFlush(response);
    } else {
        // Runs once the slot has returned and its reply has gone out. With this object as context,
        // the send is dropped if the portal is destroyed first.
        QTimer::singleShot(0, this, [this, response] { sendAndFlush(response); });
    }
    return QDBusObjectPath(request);
}

// Only ids and keys are stored, so each description is a fixed text. The list follows the hash's
// order, which is unspecified, so tests must not rely on it.
QList<FakePortalShortcut> FakeGlobalShortcutsPortal::keptShortcuts() const
{
    QList<FakePortalShortcut> shortcuts;
    for (auto it = m_kept.cbegin(); it != m_kept.cend(); ++it) {
        shortcuts.append(FakePortalShortcut{it.key(),
                                            {{QStringLiteral("description"), QStringLiteral("kept")},
                                             {QStringLiteral("trigger_description"), it.value()}}});
    }
    return shortcuts;
}

QDBusObjectPath FakeGlobalShortcutsPortal::CreateSession(const QVariantMap& options, const QDBusMessage& message)
{
    m_createSessionCalls.append(options);
    const QString session = handlePath(QStringLiteral("session"), message,
                                       options.value(QStringLiteral("session_handle_token")).toString());
    m_sessions.append(session);
    // The session object is exported before the Response is sent, so a client can call Close() as
    // soon as it learns the handle.
    QDBusConnection(m_connectionName)
        .registerObject(session, new FakePortalSession(this, session), QDBusConnection::ExportAllSlots);
    return answer(QStringLiteral("CreateSession"), message, options, 0,
                  {{QStringLiteral("session_handle"), QVariant::fromValue(QDBusObjectPath(session))}});
}

QDBusObjectPath FakeGlobalShortcutsPortal::BindShortcuts(const QDBusObjectPath& session,
                                                         const QList<FakePortalShortcut>& shortcuts,
                                                         const QString& parentWindow, const QVariantMap& options,
                                                         const QDBusMessage& message)
{
    m_bindCalls.append(BindCall{session.path(), shortcuts, parentWindow, options});
    // A refusal returns before m_kept is touched: shortcuts bound earlier keep their keys, though
    // the call has been recorded.
    if (m_bindCode != 0) {
        return answer(QStringLiteral("BindShortcuts"), message, options, m_bindCode, {});
    }
    QList<FakePortalShortcut> bound;
    for (const FakePortalShortcut& shortcut : shortcuts) {
        // Each shortcut gets the same keys, whatever trigger the client asked for, and an id that
        // was bound before has its keys replaced.
        m_kept.insert(shortcut.id, m_bindKeys);
        bound.append(FakePortalShortcut{
            shortcut.id,
            {{QStringLiteral("description"), shortcut.properties.value(QStringLiteral("description"))},
             {QStringLiteral("trigger_description"), m_bindKeys}}});
    }
    return answer(QStringLiteral("BindShortcuts"), message, options, 0,
                  {{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}});
}

QDBusObjectPath FakeGlobalShortcutsPortal::ListShortcuts(const QDBusObjectPath& session, const QVariantMap& options,
                                                         const QDBusMessage& message)
{
    // The session is recorded but does not filter the answer: shortcuts bound in other sessions
    // are listed too.
    m_listCalls.append(session.path());
    return answer(QStringLiteral("ListShortcuts"), message, options, 0,
                  {{QStringLiteral("shortcuts"), QVariant::fromValue(keptShortcuts())}});
}

void FakeGlobalShortcutsPortal::releaseAnswers()
{
    // A method is held as long as it has an entry here, even an empty one, so emptying the hash
    // also ends the holding. Responses of one method go out in the order of their requests; the
    // order between methods is not fixed.
    const QHash<QString, QList<QDBusMessage>> held = std::exchange(m_held, {});
    for (const QList<QDBusMessage>& responses : held) {
        for (const QDBusMessage& response : responses) {
            sendAndFlush(response);
        }
    }
}

void FakeGlobalShortcutsPortal::activate(const QString& id, int times)
{
    // Returns when the bus has routed the signals; the listener may still need a turn of its event
    // loop to see them.
    activateWithoutWaiting(id, times).waitForFinished();
}

QDBusPendingCall FakeGlobalShortcutsPortal::activateWithoutWaiting(const QString& id, int times)
{
    QDBusConnection connection(m_connectionName);
    const QVariant handle = QVariant::fromValue(QDBusObjectPath(session()));
    for (int i = 0; i < times; ++i) {
        for (const char* member : {"Activated", "Deactivated"}) {
            QDBusMessage signal =
                QDBusMessage::createSignal(portalPath, shortcutsInterface, QString::fromLatin1(member));
            // Two presses send 1000, 1000, 1001, 1001: a pair shares its value and the next pair
            // is one higher. The cast makes it a 64-bit unsigned argument on the bus.
            signal << handle << id << qulonglong(1000 + i) << QVariantMap();
            connection.send(signal);
        }
    }
    return connection.asyncCall(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
}

void FakeGlobalShortcutsPortal::changeKeys(const QString& id, const QString& keys)
{
    // Stored before the signal is built, because the list it carries is read back from m_kept. An
    // unknown id is added.
    m_kept.insert(id, keys);
    sendSignal(QStringLiteral("ShortcutsChanged"),
               {QVariant::fromValue(QDBusObjectPath(session())), QVariant::fromValue(keptShortcuts())});
}

void FakeGlobalShortcutsPortal::sendSignal(const QString& member, const QVariantList& arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(portalPath, shortcutsInterface, member);
    signal.setArguments(arguments);
    sendAndFlush(signal);
}

void FakeGlobalShortcutsPortal::sendAndFlush(const QDBusMessage& message)
{
    QDBusConnection(m_connectionName).send(message);
    flush();
}

void FakeGlobalShortcutsPortal::flush()
{
    // A round trip to the bus on the same connection: what was sent before has been routed when it returns.
    QDBusConnection(m_connectionName).interface()->call(QStringLiteral("GetId"));
}

} // namespace pelorin::test

#include "FakeGlobalShortcutsPortal.moc"
