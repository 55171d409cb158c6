#include "platform/linux/PortalGlobalHotKey.h"

#include "core/Clock.h"
#include "core/TimerSource.h"
#include "platform/DetachedTask.h"
#include "platform/LogCategories.h"
#include "platform/linux/PortalShortcut.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <chrono>
#include <limits>
#include <utility>

namespace pelorin {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The shapes of what the portal sends, as its interface defines them. Nothing of another shape is
// read: Qt's demarshalling trusts the type it is asked for and crashes on another.
constexpr QLatin1StringView propertyShape("v");
constexpr QLatin1StringView handleShape("o");
constexpr QLatin1StringView responseShape("ua{sv}");
constexpr QLatin1StringView activatedShape("osta{sv}");
constexpr QLatin1StringView shortcutsChangedShape("oa(sa{sv})");

// The portal's answer codes: 0 done, 1 cancelled by the user, 2 ended otherwise.
constexpr uint responseSuccess = 0;

// How long the desktop may take to answer before the key says it has not; binding may show a
// dialog that waits for the user. A later answer still counts, so calls wait for their replies as
// long as the key lives.
constexpr std::chrono::seconds answerLimit{25};
constexpr std::chrono::minutes bindAnswerLimit{2};
constexpr int callTimeout = std::numeric_limits<int>::max();

// A press this soon after one that ran the action does nothing: a desktop that repeats or floods
// Activated toggles the panel once, not thousands of times.
constexpr qint64 pressIntervalMilliseconds = 200;

// Tokens name the portal's request and session objects; unique within this connection.
QString nextToken()
{
    static quint64 counter = 0;
    return QStringLiteral("pelorin_hotkey_%1").arg(++counter);
}

bool isObjectPath(const QString& path)
{
    static const QRegularExpression valid(QStringLiteral("^/$|^(/[A-Za-z0-9_]+)+$"));
    return valid.match(path).hasMatch();
}

// A session handle: an object path, or a string holding one from portals that predate that; none
// for anything else.
std::optional<QString> objectPathOf(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
        return value.value<QDBusObjectPath>().path();
    }
    if (value.metaType() == QMetaType::fromType<QString>() && isObjectPath(value.toString())) {
        return value.toString();
    }
    return std::nullopt;
}

class PortalGlobalHotKey final : public GlobalHotKey
{
    Q_OBJECT

public:
    PortalGlobalHotKey(QDBusConnection bus, QKeyCombination combination, std::function<void()> action,
                       GlobalHotKey::Listing listing, Clock& clock, TimerSource& timers)
        : GlobalHotKey(combination, std::move(action), /*pending=*/true), m_bus(std::move(bus)),
          m_listing(std::move(listing)), m_clock(clock), m_timers(timers)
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
        m_step = Step::checkInterface;
        awaitAnswer();
        runDetached(checkInterface(this), lcPlatform(), QStringLiteral("the shortcuts portal's version query"));
    }

private Q_SLOTS:
    void response(const QDBusMessage& message)
    {
        if (m_request.isEmpty() || message.path() != m_request) {
            return;
        }
        if (message.signature() != responseShape) {
            refuse(message);
            return;
        }
        unsubscribeRequest();
        m_deadline.reset();
        const QVariantList arguments = message.arguments();
        const uint code = arguments.at(0).toUInt();
        const QVariantMap results = qdbus_cast<QVariantMap>(arguments.at(1));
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
        case Step::checkInterface:
        case Step::none:
            break;
        }
    }

    void activated(const QDBusMessage& message)
    {
        // Signals queued before the session ended still arrive.
        if (m_session.isEmpty()) {
            return;
        }
        if (message.signature() != activatedShape) {
            refuse(message);
            return;
        }
        const QVariantList arguments = message.arguments();
        if (!ofOurSession(arguments.at(0)) || arguments.at(1).toString() != m_listing.id || isPending() ||
            unavailable()) {
            return;
        }
        const qint64 now = m_clock.nowMilliseconds();
        if (m_lastPress && now >= *m_lastPress && now - *m_lastPress < pressIntervalMilliseconds) {
            return;
        }
        m_lastPress = now;
        trigger();
    }

    void shortcutsChanged(const QDBusMessage& message)
    {
        if (m_session.isEmpty()) {
            return;
        }
        if (message.signature() != shortcutsChangedShape) {
            refuse(message);
            return;
        }
        const QVariantList arguments = message.arguments();
        if (!ofOurSession(arguments.at(0)) || isPending() || !followsChanges()) {
            return;
        }
        // The user gave the shortcut other keys, or none, in the desktop's settings. (The list's shape
        // was checked with the message's.)
        const QList<PortalShortcut> shortcuts =
            PortalShortcut::listFrom(arguments.at(1)).value_or(QList<PortalShortcut>());
        adopt(message.member(), PortalShortcut::find(shortcuts, m_listing.id));
    }

private:
    enum class Step
    {
        none,
        checkInterface,
        createSession,
        list,
        bind,
    };

    static const char* nameOf(Step step)
    {
        switch (step) {
        case Step::checkInterface:
            return "the query of its version";
        case Step::createSession:
            return "CreateSession";
        case Step::list:
            return "ListShortcuts";
        case Step::bind:
            return "BindShortcuts";
        case Step::none:
            break;
        }
        return "";
    }

    bool ofOurSession(const QVariant& session) const { return objectPathOf(session) == m_session; }

    // Whether the desktop's changes of the shortcut's keys are followed: once it is bound, with keys
    // or without.
    bool followsChanges() const
    {
        const std::optional<Unavailability> why = unavailable();
        return !why || why == Unavailability::unassigned;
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
        const QDBusPendingCall call = self->m_bus.asyncCall(get, callTimeout);
        const QDBusMessage reply = co_await call;
        if (!self || self->m_step != Step::checkInterface) {
            co_return;
        }
        self->m_step = Step::none;
        self->m_deadline.reset();
        if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() != propertyShape) {
            self->refuse(reply);
            co_return;
        }
        // No portal on the bus, or one whose desktop implements no global shortcuts.
        const uint version = reply.type() == QDBusMessage::ReplyMessage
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
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        const std::optional<QString> session = objectPathOf(handle);
        if (handle.isValid() && !session) {
            refuse(QStringLiteral("CreateSession"), QStringLiteral("session_handle"));
            return;
        }
        if (code != responseSuccess || !session) {
            fail(Unavailability::noGlobalKeys);
            return;
        }
        m_session = *session;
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

    // The shortcuts in a successful answer's results; none when they are missing, or of the wrong shape
    // (then the portal is refused).
    std::optional<QList<PortalShortcut>> shortcutsOf(const QString& method, uint code, const QVariantMap& results)
    {
        const QVariant value = results.value(QStringLiteral("shortcuts"));
        if (code != responseSuccess || !value.isValid()) {
            return QList<PortalShortcut>();
        }
        std::optional<QList<PortalShortcut>> shortcuts = PortalShortcut::listFrom(value);
        if (!shortcuts) {
            refuse(method, QStringLiteral("shortcuts"));
        }
        return shortcuts;
    }

    void listed(uint code, const QVariantMap& results)
    {
        const std::optional<QList<PortalShortcut>> shortcuts =
            shortcutsOf(QStringLiteral("ListShortcuts"), code, results);
        if (!shortcuts) {
            return;
        }
        const std::optional<PortalShortcut> kept = PortalShortcut::find(*shortcuts, m_listing.id);
        if (kept) {
            adopt(QStringLiteral("ListShortcuts"), kept);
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
        const std::optional<QList<PortalShortcut>> shortcuts =
            shortcutsOf(QStringLiteral("BindShortcuts"), code, results);
        if (!shortcuts) {
            return;
        }
        const std::optional<PortalShortcut> shortcut = PortalShortcut::find(*shortcuts, m_listing.id);
        if (!shortcut) {
            fail(Unavailability::declined);
            return;
        }
        adopt(QStringLiteral("BindShortcuts"), shortcut);
    }

    // The shortcut as the portal lists it: its keys, or none.
    void adopt(const QString& method, const std::optional<PortalShortcut>& shortcut)
    {
        const QVariant keys = shortcut ? shortcut->properties.value(QStringLiteral("trigger_description")) : QVariant();
        if (keys.isValid() && keys.metaType() != QMetaType::fromType<QString>()) {
            refuse(method, QStringLiteral("trigger_description"));
            return;
        }
        if (keys.toString().isEmpty()) {
            settle(Unavailability::unassigned, {});
        } else {
            settle(std::nullopt, keys.toString());
        }
    }

    void fail(Unavailability why)
    {
        close();
        settle(why, {});
    }

    // The portal sent something of another shape than its interface defines: it is broken, and gives
    // no keys. Said once: nothing more is listened to.
    void refuse(const QDBusMessage& message)
    {
        const QString what =
            message.type() == QDBusMessage::ReplyMessage ? QStringLiteral("a reply") : message.member();
        qCWarning(lcPlatform, "the desktop's shortcuts portal sent %s of type \"%s\"; it gives no global keys",
                  qUtf8Printable(what), qUtf8Printable(message.signature()));
        fail(Unavailability::noGlobalKeys);
    }
    void refuse(const QString& method, const QString& key)
    {
        qCWarning(lcPlatform,
                  "the desktop's shortcuts portal answered %s with a %s of the wrong type; it gives no "
                  "global keys",
                  qUtf8Printable(method), qUtf8Printable(key));
        fail(Unavailability::noGlobalKeys);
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
        awaitAnswer();
        QDBusMessage message = QDBusMessage::createMethodCall(portalService, portalPath, shortcutsInterface, method);
        arguments.append(options);
        message.setArguments(arguments);
        runDetached(awaitHandle(this, message, m_request), lcPlatform(),
                    QStringLiteral("the shortcuts portal's %1 call").arg(method));
    }

    // Past the step's time limit the key says that the desktop has not answered; the answer is still
    // awaited, and settles the key when it comes.
    void awaitAnswer()
    {
        const Step step = m_step;
        m_deadline = m_timers.start(step == Step::bind ? bindAnswerLimit : answerLimit, [this, step] {
            qCInfo(lcPlatform, "the desktop's shortcuts portal has not answered %s in time", nameOf(step));
            settle(Unavailability::noAnswer, {});
        });
    }

    static QCoro::Task<void> awaitHandle(QPointer<PortalGlobalHotKey> self, QDBusMessage message, QString expected)
    {
        const QDBusPendingCall call = self->m_bus.asyncCall(message, callTimeout);
        const QDBusMessage reply = co_await call;
        // Gone, or the answer came first and the next step runs.
        if (!self || self->m_request != expected) {
            co_return;
        }
        if (reply.type() != QDBusMessage::ReplyMessage) {
            self->fail(self->m_step == Step::bind ? Unavailability::declined : Unavailability::noGlobalKeys);
            co_return;
        }
        if (reply.signature() != handleShape) {
            self->refuse(reply);
            co_return;
        }
        // A portal that predates handle tokens puts the request elsewhere.
        const QString handle = reply.arguments().constFirst().value<QDBusObjectPath>().path();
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
        m_deadline.reset();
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
    Clock& m_clock;
    TimerSource& m_timers;
    Step m_step = Step::none;
    // The request object whose Response is awaited, and the session once made.
    QString m_request;
    QString m_session;
    // The time limit of the step awaited.
    std::unique_ptr<Timer> m_deadline;
    // When a press last ran the action.
    std::optional<qint64> m_lastPress;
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
                                                    std::function<void()> action, const GlobalHotKey::Listing& listing,
                                                    Clock& clock, TimerSource& timers)
{
    auto hotKey =
        std::make_unique<PortalGlobalHotKey>(std::move(bus), combination, std::move(action), listing, clock, timers);
    hotKey->start();
    return {std::move(hotKey), std::nullopt};
}

} // namespace pelorin

#include "PortalGlobalHotKey.moc"
