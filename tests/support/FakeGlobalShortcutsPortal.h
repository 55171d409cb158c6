#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace pelorin::test {

// A shortcut as the portal carries it: "(sa{sv})".
struct FakePortalShortcut
{
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const FakePortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, FakePortalShortcut& shortcut);

// Shapes a broken portal may send where the interface says otherwise: "a{ss}" and "(so)".
using FakeStringMap = QMap<QString, QString>;
struct FakeNamedPath
{
    QString name;
    QDBusObjectPath path;
};

QDBusArgument& operator<<(QDBusArgument& argument, const FakeNamedPath& value);
const QDBusArgument& operator>>(const QDBusArgument& argument, FakeNamedPath& value);

// A stand-in for the desktop's portal service with its GlobalShortcuts interface (version 1), on a
// connection of its own to the session bus of the test process. It answers every request through a
// Response signal on the request object that the caller's handle token names, records the calls,
// keeps bound shortcuts from session to session as a desktop does, and sends Activated and
// ShortcutsChanged when a test says so. Tests that use it share one lock on the name.
class FakeGlobalShortcutsPortal final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)

public:
    enum class Offer
    {
        // The portal offers global shortcuts.
        globalShortcuts,
        // The portal runs, but its desktop implements no global shortcuts: the interface is missing.
        otherInterfacesOnly,
    };

    struct BindCall
    {
        QString session;
        QList<FakePortalShortcut> shortcuts;
        QString parentWindow;
        QVariantMap options;
    };

    explicit FakeGlobalShortcutsPortal(Offer offer = Offer::globalShortcuts);
    ~FakeGlobalShortcutsPortal() override;

    // Takes the portal's name on a fresh connection; false when the name could not be had.
    bool claim();

    // How BindShortcuts answers: the response code (0 done, 1 cancelled by the user) and the keys
    // the desktop gives the shortcuts (empty: none).
    void setBindAnswer(uint code, const QString& keys);
    // By default the portal answers before it returns the request's handle, as a quick portal can;
    // false answers on a later turn instead.
    void setAnswersBeforeReturning(bool first) { m_answerFirst = first; }
    // A shortcut bound in an earlier run, with its keys.
    void keep(const QString& id, const QString& keys) { m_kept.insert(id, keys); }
    // The Response to requests of `method` ("CreateSession", "ListShortcuts", "BindShortcuts")
    // carries `arguments` instead of the portal's answer.
    void answerWith(const QString& method, const QVariantList& arguments) { m_answers.insert(method, arguments); }
    // Requests of `method` get their handle but no Response until released: a desktop that hangs.
    void holdAnswers(const QString& method) { m_held.insert(method, {}); }
    // Sends the Responses held so far and answers at once from now on.
    void releaseAnswers();

    const QList<QVariantMap>& createSessionCalls() const { return m_createSessionCalls; }
    const QList<BindCall>& bindCalls() const { return m_bindCalls; }
    const QStringList& listCalls() const { return m_listCalls; }
    const QStringList& sessions() const { return m_sessions; }
    const QStringList& closedSessions() const { return m_closedSessions; }

    // The desktop's signals for the newest session: presses of the shortcut (each an Activated and
    // a Deactivated, sent back to back), and new keys for it.
    void activate(const QString& id, int times = 1);
    // The same without waiting: the call returned is answered once the bus has routed every press.
    QDBusPendingCall activateWithoutWaiting(const QString& id, int times);
    void changeKeys(const QString& id, const QString& keys);
    // Any signal of the GlobalShortcuts interface, with any arguments.
    void sendSignal(const QString& member, const QVariantList& arguments);
    // The newest session's handle; empty before the first.
    QString session() const { return m_sessions.value(m_sessions.size() - 1); }

    uint version() const { return 1; }
    void recordClose(const QString& session) { m_closedSessions.append(session); }

public Q_SLOTS:
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& message);
    QDBusObjectPath BindShortcuts(const QDBusObjectPath& session,
                                  const QList<pelorin::test::FakePortalShortcut>& shortcuts,
                                  const QString& parentWindow, const QVariantMap& options, const QDBusMessage& message);
    QDBusObjectPath ListShortcuts(const QDBusObjectPath& session, const QVariantMap& options,
                                  const QDBusMessage& message);

private:
    // The request object for a call, as the portal names it from the caller and its token.
    static QString handlePath(const QString& kind, const QDBusMessage& message, const QString& token);
    QDBusObjectPath answer(const QString& method, const QDBusMessage& call, const QVariantMap& options, uint code,
                           const QVariantMap& results);
    QList<FakePortalShortcut> keptShortcuts() const;
    void sendAndFlush(const QDBusMessage& message);
    void flush();

    Offer m_offer;
    QString m_connectionName;
    QObject* m_exported = nullptr;
    bool m_answerFirst = true;
    uint m_bindCode = 0;
    QString m_bindKeys = QStringLiteral("Alt+Space");
    QHash<QString, QString> m_kept;
    QHash<QString, QVariantList> m_answers;
    QHash<QString, QList<QDBusMessage>> m_held;
    QList<QVariantMap> m_createSessionCalls;
    QList<BindCall> m_bindCalls;
    QStringList m_listCalls;
    QStringList m_sessions;
    QStringList m_closedSessions;
};

} // namespace pelorin::test

Q_DECLARE_METATYPE(pelorin::test::FakePortalShortcut)
Q_DECLARE_METATYPE(pelorin::test::FakeNamedPath)
