#include "platform/linux/PortalGlobalHotKey.h"

#include "platform/linux/PortalShortcut.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QPointer>
#include <QStringList>
#include <utility>

namespace pelorin {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The portal's answer codes: 0 done, 1 cancelled by the user, 2 ended otherwise.
constexpr uint responseSuccess = 0;

// Tokens name the portal's request and session objects; unique within this connection.
QString nextToken()
{
    static quint64 counter = 0;
    return QStringLiteral("pelorin_hotkey_%1").arg(++counter);
}

QString objectPathOf(const QVariant& value)
{
    // The session handle comes as an object path, or as a string from portals that predate that.
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
        return value.value<QDBusObjectPath>().path();
    }
    return value.toString();
}

class PortalGlobalHotKey final : public GlobalHotKey
{
    Q_OBJECT

public:
    PortalGlobalHotKey(QDBusConnection bus, QKeyCombination combination, std::function<void()> action,
                       GlobalHotKey::Listing listing)
        : GlobalHotKey(combination, std::move(action), /*pending=*/true), m_bus(std::move(bus)),
          m_listing(std::move(listing))
    {
        PortalShortcut::registerTypes();
    }

    ~PortalGlobalHotKey() override { close(); }

    void start()
    {
        if (!m_bus.isConnected()) {
            settle(Unavailability::noGlobalKeys, {});
            return;
        }
        checkInterface(this);
    }

private Q_SLOTS:
    void response(const QDBusMessage& message)
    {
        if (m_request.isEmpty() || message.path() != m_request || message.arguments().size() != 2) {
            return;
        }
        unsubscribeRequest();
        const uint code = message.arguments().at(0).toUInt();
        const QVariantMap results = qdbus_cast<QVariantMap>(message.arguments().at(1));
        switch (std::exchange(m_step, Step::none)) {
        case Step::createSession:
            sessionCreated(code, results);
            break;
        case Step::list:
            listed(code, results);
            break;
        case Step::bind:
            bound(code, results);
            break;
        case Step::none:
            break;
        }
    }

    void activated(const QDBusMessage& message)
    {
        const QVariantList arguments = message.arguments();
        if (arguments.size() < 2 || !ofOurSession(arguments.at(0)) || arguments.at(1).toString() != m_listing.id ||
            isPending() || unavailable()) {
            return;
        }
        trigger();
    }

    void shortcutsChanged(const QDBusMessage& message)
    {
        const QVariantList arguments = message.arguments();
        if (arguments.size() != 2 || !ofOurSession(arguments.at(0)) || isPending() || closed()) {
            return;
        }
        // The user gave the shortcut other keys, or none, in the desktop's settings.
        adopt(PortalShortcut::find(PortalShortcut::listFrom(arguments.at(1)), m_listing.id));
    }

private:
    enum class Step
    {
        none,
        createSession,
        list,
        bind,
    };

    bool ofOurSession(const QVariant& session) const
    {
        return !m_session.isEmpty() && objectPathOf(session) == m_session;
    }

    // Settled for good: the session is gone and nothing more is listened to.
    bool closed() const
    {
        const std::optional<Unavailability> why = unavailable();
        return why && why != Unavailability::unassigned;
    }

    // Where the portal puts the objects it makes for this connection and a token.
    QString handlePath(const QString& kind, const QString& token) const
    {
        QString sender = m_bus.baseService();
        sender.remove(0, 1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        return portalPath + QLatin1Char('/') + kind + QLatin1Char('/') + sender + QLatin1Char('/') + token;
    }

    static QCoro::Task<void> checkInterface(QPointer<PortalGlobalHotKey> self)
    {
        QDBusMessage get =
            QDBusMessage::createMethodCall(portalService, portalPath, propertiesInterface, QStringLiteral("Get"));
        get << shortcutsInterface << QStringLiteral("version");
        const QDBusPendingCall call = self->m_bus.asyncCall(get);
        const QDBusMessage reply = co_await call;
        if (!self) {
            co_return;
        }
        // No portal on the bus, or one whose desktop implements no global shortcuts.
        const uint version = reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1
                                 ? qdbus_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toUInt()
                                 : 0;
        if (version < 1) {
            self->fail(Unavailability::noGlobalKeys);
            co_return;
        }
        self->createSession();
    }

    void createSession()
    {
        QVariantMap options;
        options.insert(QStringLiteral("session_handle_token"), nextToken());
        send(Step::createSession, QStringLiteral("CreateSession"), {}, options);
    }

    void sessionCreated(uint code, const QVariantMap& results)
    {
        const QString session = objectPathOf(results.value(QStringLiteral("session_handle")));
        if (code != responseSuccess || session.isEmpty()) {
            fail(Unavailability::noGlobalKeys);
            return;
        }
        m_session = session;
        m_bus.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("Activated"), this,
                      SLOT(activated(QDBusMessage)));
        m_bus.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("ShortcutsChanged"), this,
                      SLOT(shortcutsChanged(QDBusMessage)));
        if (m_listing.reuseKept) {
            send(Step::list, QStringLiteral("ListShortcuts"), {QVariant::fromValue(QDBusObjectPath(m_session))}, {});
        } else {
            bind();
        }
    }

    void listed(uint code, const QVariantMap& results)
    {
        const std::optional<PortalShortcut> kept =
            code == responseSuccess
                ? PortalShortcut::find(PortalShortcut::listFrom(results.value(QStringLiteral("shortcuts"))),
                                       m_listing.id)
                : std::nullopt;
        if (kept) {
            adopt(kept);
        } else {
            bind();
        }
    }

    void bind()
    {
        QVariantMap properties;
        properties.insert(QStringLiteral("description"), m_listing.description);
        const QString preferred = portalTrigger(combination());
        if (!preferred.isEmpty()) {
            properties.insert(QStringLiteral("preferred_trigger"), preferred);
        }
        const QList<PortalShortcut> shortcuts{PortalShortcut{m_listing.id, properties}};
        send(Step::bind, QStringLiteral("BindShortcuts"),
             {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString()}, {});
    }

    void bound(uint code, const QVariantMap& results)
    {
        const std::optional<PortalShortcut> shortcut =
            code == responseSuccess
                ? PortalShortcut::find(PortalShortcut::listFrom(results.value(QStringLiteral("shortcuts"))),
                                       m_listing.id)
                : std::nullopt;
        if (!shortcut) {
            fail(Unavailability::declined);
            return;
        }
        adopt(shortcut);
    }

    // The shortcut as the portal lists it: its keys, or none.
    void adopt(const std::optional<PortalShortcut>& shortcut)
    {
        const QString keys =
            shortcut ? shortcut->properties.value(QStringLiteral("trigger_description")).toString() : QString();
        if (keys.isEmpty()) {
            settle(Unavailability::unassigned, {});
        } else {
            settle(std::nullopt, keys);
        }
    }

    void fail(Unavailability why)
    {
        close();
        settle(why, {});
    }

    // Asks the portal for something whose answer comes as a Response signal on a request object.
    // The answer is listened for on the object's expected path before the call goes out, so an
    // answer sent before the call returns is not missed.
    void send(Step step, const QString& method, QVariantList arguments, QVariantMap options)
    {
        const QString token = nextToken();
        options.insert(QStringLiteral("handle_token"), token);
        subscribeRequest(handlePath(QStringLiteral("request"), token));
        m_step = step;
        QDBusMessage message = QDBusMessage::createMethodCall(portalService, portalPath, shortcutsInterface, method);
        arguments.append(options);
        message.setArguments(arguments);
        awaitHandle(this, message, m_request);
    }

    static QCoro::Task<void> awaitHandle(QPointer<PortalGlobalHotKey> self, QDBusMessage message, QString expected)
    {
        const QDBusPendingCall call = self->m_bus.asyncCall(message);
        const QDBusMessage reply = co_await call;
        // Gone, or the answer came first and the next step runs.
        if (!self || self->m_request != expected) {
            co_return;
        }
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
            self->fail(self->m_step == Step::bind ? Unavailability::declined : Unavailability::noGlobalKeys);
            co_return;
        }
        // A portal that predates handle tokens puts the request elsewhere.
        const QString handle = objectPathOf(reply.arguments().constFirst());
        if (handle != expected) {
            self->unsubscribeRequest();
            self->subscribeRequest(handle);
        }
    }

    void subscribeRequest(const QString& path)
    {
        m_request = path;
        m_bus.connect(portalService, path, requestInterface, QStringLiteral("Response"), this,
                      SLOT(response(QDBusMessage)));
    }

    void unsubscribeRequest()
    {
        if (m_request.isEmpty()) {
            return;
        }
        m_bus.disconnect(portalService, m_request, requestInterface, QStringLiteral("Response"), this,
                         SLOT(response(QDBusMessage)));
        m_request.clear();
    }

    // Ends the session and any request still open; the portal needs no answer.
    void close()
    {
        if (!m_request.isEmpty()) {
            m_bus.send(
                QDBusMessage::createMethodCall(portalService, m_request, requestInterface, QStringLiteral("Close")));
            unsubscribeRequest();
        }
        m_step = Step::none;
        if (!m_session.isEmpty()) {
            m_bus.disconnect(portalService, portalPath, shortcutsInterface, QStringLiteral("Activated"), this,
                             SLOT(activated(QDBusMessage)));
            m_bus.disconnect(portalService, portalPath, shortcutsInterface, QStringLiteral("ShortcutsChanged"), this,
                             SLOT(shortcutsChanged(QDBusMessage)));
            m_bus.send(
                QDBusMessage::createMethodCall(portalService, m_session, sessionInterface, QStringLiteral("Close")));
            m_session.clear();
        }
    }

    QDBusConnection m_bus;
    GlobalHotKey::Listing m_listing;
    Step m_step = Step::none;
    // The request object whose Response is awaited, and the session once made.
    QString m_request;
    QString m_session;
};

} // namespace

QString portalTrigger(QKeyCombination combination)
{
    const int key = int(combination.key());
    QString name;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        name = QChar(QLatin1Char(char('a' + (key - Qt::Key_A))));
    } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        name = QChar(QLatin1Char(char('0' + (key - Qt::Key_0))));
    } else if (key == Qt::Key_Space) {
        name = QStringLiteral("space");
    } else {
        return {};
    }
    QStringList parts;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ShiftModifier) {
        parts << QStringLiteral("SHIFT");
    }
    if (modifiers & Qt::ControlModifier) {
        parts << QStringLiteral("CTRL");
    }
    if (modifiers & Qt::AltModifier) {
        parts << QStringLiteral("ALT");
    }
    if (modifiers & Qt::MetaModifier) {
        parts << QStringLiteral("LOGO");
    }
    parts << name;
    return parts.join(QLatin1Char('+'));
}

GlobalHotKey::Registration createPortalGlobalHotKey(QDBusConnection bus, QKeyCombination combination,
                                                    std::function<void()> action, const GlobalHotKey::Listing& listing)
{
    auto hotKey = std::make_unique<PortalGlobalHotKey>(std::move(bus), combination, std::move(action), listing);
    hotKey->start();
    return {std::move(hotKey), std::nullopt};
}

} // namespace pelorin

#include "PortalGlobalHotKey.moc"
